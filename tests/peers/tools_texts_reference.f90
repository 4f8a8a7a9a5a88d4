! Expected texts of tools_test (write_real_to_string and the stats texts of the "weighted" case
! of stats_reference.txt), as gfortran writes them.
! Run: gfortran tests/peers/tools_texts_reference.f90 -o /tmp/t && /tmp/t
program tools_texts_reference
  implicit none
  character(len=11) :: c
  character(len=9) :: d
  character(len=12) :: g
  integer :: k
  double precision, parameter :: weighted(7) = [0.5138606825755576d0, 12.0d0, 2.775d0, 2.0d0, &
                                                -1.25d0, 1.235112334837682d0, 4.14904607510369d0]
  write(c,'(F11.5)') -0.5d0;       print '(3A)', '[', c, ']'
  write(c,'(E11.5)') -1d-5;        print '(3A)', '[', c, ']'
  write(c,'(E11.5)') 12345.678d0;  print '(3A)', '[', c, ']'
  write(c,'(F11.5)') 9999.5d0;     print '(3A)', '[', c, ']'
  write(d,'(F9.6)') 1d-5;          print '(3A)', '[', d, ']'
  write(d,'(E9.3)') 9.9d-6;        print '(3A)', '[', d, ']'
  do k = 1, 7
    write(g,'(G12.5)') weighted(k); print '(3A)', '[', g, ']'
  end do
end program
