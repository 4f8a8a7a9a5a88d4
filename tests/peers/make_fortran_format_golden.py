#!/usr/bin/env python3
"""Golden records of the format engine, produced once by gfortran built with -fno-sign-zero: a
value that rounds to 0 at the digits shown, or -0.0 itself, is written without a minus sign, as
the engine writes it (no number the program writes reads as a negative zero).

Regenerate (needs gfortran; CI does not):
    python3 tests/peers/make_fortran_format_golden.py
It writes a Fortran program with one WRITE (or READ) statement per case below, compiles and runs
it with gfortran, and stores what gfortran wrote or read in
    tests/data/fortran_format/output_cases.tsv   id, format, items, records
    tests/data/fortran_format/input_cases.tsv    id, format, records, targets, status, values
which tests/unit/fortran_format_test.cpp reads.

Encoding of the TSV columns: a list (items, records, targets, values) is written as its elements,
each followed by '|'; inside an element '\\' and '|' are escaped with a backslash. Items are
'i:<integer>', 'r:<real>' (a decimal literal, or inf, -inf, nan) and 'a:<text>' (all characters,
trailing blanks included). Targets are 'a<length>', 'i' (4-byte integer), 'r' (8-byte real) and
'l' (logical, read back as 1 or 0). Status is 0, '+' (an error) or '-' (end of file). A real value
is written with 18 significant digits, so that it converts back to the same double. Format '*'
stands for a list-directed WRITE.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "..", "data", "fortran_format")


def i(v):
    return ("i", str(v))


def r(v):
    return ("r", v)


def a(v):
    return ("a", v)


NAMES = [a("NAME1"), a("SECOND"), a("THIRDNAME"), a("LAST")]
MSG = a(" THE FOLLOWING PEOPLE ARE UNTYPED:")

# (format, items)
OUTPUT_CASES = [
    # Reversion, colon and exhaustion of the items.
    ("(/(A))", []),
    ("()", []),
    ("(/(A))", [a(" *** ERROR *** BAD THING"), a(" SECOND LINE"), a(" PARLIX TERMINATED!")]),
    ("(1X,A8,5X,A8,(T31,50(I1)))", [a("PED"), a("PERSON"), i(1), i(2), i(0)]),
    ("(1X,A8,(T31,3(I1)))", [a("PED"), i(1), i(2), i(3), i(4), i(5), i(6), i(7)]),
    ("(A15,(T16,5A13))", [a("VARIABLE"), a("MEAN"), a("A VERY LONG HEADING TEXT"), a("X"), a(""), a("LAST  ")]),
    ("(A15,(T16,5A13))", [a("ROW"), a("1"), a("2"), a("3"), a("4"), a("5"), a("6"), a("7")]),
    ("(/,A,(T48,2(A8,3X),A8:))", [MSG]),
    ("(/,A,(T48,2(A8,3X),A8:))", [MSG] + NAMES[:3]),
    ("(/,A,(T48,2(A8,3X),A8:))", [MSG] + NAMES),
    ("(I3,:,' END')", [i(5)]),
    ("(I3,' END')", [i(5)]),
    ("(3(I2,:,','))", [i(1), i(2)]),
    ("('A=',I2,' B=',I2,' C=',I2)", [i(1)]),
    ("(3F6.2)", [r("1"), r("2"), r("3"), r("4"), r("5"), r("6"), r("7")]),
    ("(I2,2(1X,2(I1,'-')))", [i(9), i(1), i(2), i(3), i(4)]),
    ("(A,2/,A)", [a("ONE"), a("TWO")]),
    ("(A,/)", [a("ONE")]),
    ("(2(I2,1X),I3)", [i(1), i(2), i(3), i(4), i(5), i(6), i(7)]),
    # Integers.
    ("(A4,I4.4)", [a("PED#"), i(7)]),
    ("(I5.3,I4.0,I4.0,I0,I0,I0.3,I13.11)", [i(-7), i(0), i(3), i(-42), i(0), i(5), i(-5)]),
    ("(I3,I3,I2,I2,I20)", [i(1234), i(-99), i(-10), i(99), i(-9223372036854775807)]),
    # F editing.
    ("(F4.3,'|',F5.2,'|',F5.2,'|',F5.2,'|',F6.1,'|',F6.1)",
     [r("0.5"), r("-0.001"), r("0.125"), r("0.375"), r("0.25"), r("0.35")]),
    ("(F3.0,'|',F1.0,'|',F5.2,'|',F0.3,'|',F0.3,'|',F10.4)",
     [r("0.4"), r("0"), r("1234.5"), r("0.5"), r("-0.5"), r("-0.0")]),
    ("(F8.2,'|',F12.1,'|',F4.1,'|',F20.10,'|',F4.2,'|',F6.0)",
     [r("2.675"), r("1e11"), r("-0.04"), r("0.3333333333333333"), r("-0.004"), r("-2.5")]),
    ("(F9.1,'|',F4.1,'|',F9.1,'|',F2.1,'|',F5.1)", [r("inf"), r("-inf"), r("-inf"), r("inf"), r("nan")]),
    # E and ES editing.
    ("(E10.3,'|',E11.5,'|',E10.3,'|',E10.3,'|',E12.4E3)",
     [r("12345.6"), r("-0.5"), r("1e-150"), r("1e150"), r("1e-150")]),
    ("(E12.4E1,'|',E8.3,'|',E7.3,'|',E10.3,'|',E11.4,'|',E10.3)",
     [r("1e-15"), r("1e10"), r("1e10"), r("0"), r("-0.0"), r("9.9999")]),
    ("(E15.7,'|',E9.2,'|',E10.1,'|',E10.3)", [r("-1.23456789e-5"), r("0.995"), r("0.96"), r("nan")]),
    ("(ES12.4,'|',ES10.3,'|',ES10.0,'|',ES12.4,'|',ES9.2E3)",
     [r("12345.6"), r("-0.5"), r("12345.6"), r("0"), r("1.5e-200")]),
    # G editing.
    ("(5G12.5)", [r("0"), r("123.456"), r("0.01234"), r("0.09999999"), r("0.1")]),
    ("(5G12.5)", [r("99999.4"), r("99999.5"), r("100000"), r("1"), r("-1.5")]),
    ("(3G12.5,'|',G5.2,'|',G12.5E3,'|',G12.5)", [r("1e10"), r("0.0999995"), r("-0.0"), r("1.5"), r("1.5"), r("inf")]),
    # Values whose double sits on the F/E or F-width bound of G.
    ("(G15.1,'|',G12.2,'|',G12.3,'|',G12.1,'|',G12.2)", [r("0.95"), r("0.995"), r("9.995"), r("0.095"), r("99.5")]),
    ("(G10.3,'|',G6.2,'|',G6.2)", [i(42), a("ABC"), a("ABCDEFGH")]),
    # Logical.
    ("(L3,L1)", [i(1), i(0)]),
    # Texts.
    ("(A,'|',A8,'|',A2,'|',A,'|')", [a("abc  "), a("abc"), a("abcdef"), a("")]),
    # Positioning and literals.
    ("(A,T10,A)", [a("AB"), a("CD")]),
    ("(T5,A,T2,A)", [a("ABCDEF"), a("xy")]),
    ("(A,TL2,A)", [a("ABCD"), a("x")]),
    ("(A,TR3,A,TL10,A)", [a("AB"), a("CD"), a("z")]),
    ("(A,5X)", [a("AB")]),
    ("(5X,A)", [a("AB")]),
    ("(A,T20)", [a("AB")]),
    ("(A,10X,/,3X,A)", [a("AB"), a("CD")]),
    ("('it''s',1X,\"say \"\"hi\"\"\",1X,'a,b',I2)", [i(3)]),
    ("( a 4 , i 4 . 4 , 2 x , f 6 . 2 )", [a("PED#"), i(7), r("1.5")]),
    # Shapes the program writes.
    ("(A16,',',I4,',',F12.1,3(',',E12.5))",
     [a("rs123456789"), i(12), r("123456789.25"), r("0.5"), r("-1.25e-7"), r("3.5e42")]),
    ("(4(2X,E11.4))", [r("1"), r("-2"), r("3e-3"), r("4e4"), r("5")]),
    ("(I8,',',A10,:,',',I8)", [i(1), a("FAMILY0001"), i(2)]),
    ("(I8,',',A10,:,',',I8)", [i(12), a("F")]),
    ("(A10,9999(:,',',A16))", [a("PED1"), a("PERSON1"), a("A MUCH LONGER FIELD TEXT")]),
    ("(A10,9999(:,',',A16))", [a("PED1")]),
    # List-directed lines.
    ("*", [a("abc"), i(5), r("1.5"), a("x"), i(-7), r("1e-20"), i(123456789012)]),
    ("*", [a("a"), a("b"), r("0"), r("-2.5"), r("1e17"), r("0.1"), r("0.09"), r("99999999999999999.0")]),
    ("*", [i(1), i(2)]),
    # Exponents of three digits with their letter (the plot file's numbers): -99, -100, -307, 100,
    # a small negative value (no room for the leading zero) and a negative one beyond -99.
    ("(E12.5E3,'|',E12.5E3,'|',E12.5E3,'|',E12.5E3,'|',E12.5E3,'|',E12.5E3)",
     [r("1.23456e-100"), r("1.23456e-101"), r("1.23456e-308"), r("1.23456e99"), r("-2.5e-5"), r("-1.5e-200")]),
    # Negative values that round to 0 at the digits shown, and -0.0, without a minus sign, also
    # where the sign would leave no room for the leading zero; a value that shows a digit other
    # than 0 keeps its sign (-0.005 is a little beyond -0.005 in binary, -0.0049 short of it).
    ("(F9.6,'|',F4.2,'|',F3.1,'|',F0.2,'|',F0.0,'|',F20.8)",
     [r("-4e-7"), r("-0.004"), r("-0.04"), r("-0.001"), r("-0.4"), r("-3e-9")]),
    ("(F5.2,'|',F5.2,'|',F6.3,'|',F15.6,'|',F15.6,'|',F3.0)",
     [r("-0.005"), r("-0.0049"), r("-0.0005"), r("-5e-7"), r("-5.000001e-7"), r("-0.5")]),
    ("(E10.3,'|',ES10.3,'|',E10.3,'|',ES9.2E3,'|',G12.5,'|',G10.3)",
     [r("-0.0"), r("-0.0"), r("-1e-300"), r("-0.0"), r("-0.0"), r("-1e-200")]),
    ("*", [r("-0.0"), r("-1e-300"), r("0")]),
]

# (format, records, targets)
INPUT_CASES = [
    ("(A10,A3,A)", ["ABCDEFGHIJKLMNOP"], ["a4", "a8", "a5"]),
    ("(A8,1X,A10,1X,A8)", ["       1,FAMILY0001,       2"], ["a8", "a10", "a8"]),
    ("(A8,1X,A10,1X,A8)", ["      12,         F"], ["a8", "a10", "a8"]),
    ("(A10,9999(1X,A16))", ["      PED1,         PERSON1,A MUCH LONGER FI"], ["a10", "a16", "a16", "a16"]),
    ("(T5,A3,TL6,A2,TR2,A1,3X,A2)", ["ABCDEFGHIJ"], ["a3", "a2", "a1", "a2"]),
    ("(A6)", ["AB"], ["a6"]),
    ("(I5,I5,I3,I4)", ["   12  -3 4 1 2"], ["i", "i", "i", "i"]),
    ("(F5.2,F5.2,F6.2,F8.3,F5.1)", ["  1231.5    1e2   1.0+3   -.25"], ["r", "r", "r", "r", "r"]),
    ("(E10.3,F8.0,F8.0,G10.3,E10.2)", ["    1.5D-3      .5      5.   -12.5E1   1.25q1"], ["r", "r", "r", "r", "r"]),
    ("(F10.4,ES12.3,F4.1)", ["0.1       123456789012"], ["r", "r", "r"]),
    ("(E5.0,E6.0,I3)", ["2.973   123-12"], ["r", "r", "i"]),
    ("(I4,F6.2,A3)", [""], ["i", "r", "a3"]),
    ("(G5.0,G5.1,G5.0)", ["   17  2.5ABCDE"], ["i", "r", "a5"]),
    ("(L3,L2,L7)", [" .T F .false."], ["l", "l", "l"]),
    ("(A4/A4)", ["LINE", "TWO!"], ["a4", "a4"]),
    ("(2I3)", ["  1  2", "  3  4", "  5  6"], ["i", "i", "i", "i", "i"]),
    ("(I3,(2I2))", ["  1 2 3", " 4 5", " 6 7"], ["i", "i", "i", "i", "i", "i", "i"]),
    ("(A4/A4)", ["LINE"], ["a4", "a4"]),
    ("(I3)", ["1.5"], ["i"]),
    ("(I4)", ["12a"], ["i"]),
    ("(F6.2)", ["1.2.3"], ["r"]),
    ("(F6.2)", ["1e"], ["r"]),
    ("(E8.2)", ["--1."], ["r"]),
    ("(I12)", [" 99999999999"], ["i"]),
]


def esc(s):
    return s.replace("\\", "\\\\").replace("|", "\\|")


def join(elements):
    return "".join(esc(e) + "|" for e in elements)


def fstr(s):
    return "'" + s.replace("'", "''") + "'"


def freal(v):
    specials = {"inf": "ieee_value(1d0, ieee_positive_inf)",
                "-inf": "ieee_value(1d0, ieee_negative_inf)",
                "nan": "ieee_value(1d0, ieee_quiet_nan)"}
    if v in specials:
        return specials[v]
    t = v.lower()
    return t.replace("e", "d") if "e" in t else t + "d0"


def fitem(kind, v, list_directed):
    if kind == "i":  # 8-byte integers, but default ones in list-directed lines that fit them
        return v if list_directed and abs(int(v)) < 2**31 else v + "_8"
    if kind == "r":
        return freal(v)
    return fstr(v)


def program():
    lines = ["program golden", "  use, intrinsic :: ieee_arithmetic", "  implicit none",
             "  integer :: ios", "  open(10, file='golden.out', status='replace')"]
    for k, (fmt, items) in enumerate(OUTPUT_CASES):
        lines.append(f"  write(10, '(A)') '@out {k}'")
        spec = "*" if fmt == "*" else fstr(fmt)
        args = ", ".join(fitem(kind, v, fmt == "*") for kind, v in items)
        lines.append(f"  write(10, {spec}) {args}".rstrip())
    for k, (fmt, records, targets) in enumerate(INPUT_CASES):
        lines.append("  block")
        decl = {"i": "integer(4)", "r": "real(8)", "l": "logical"}
        for n, t in enumerate(targets):
            lines.append(f"    {decl.get(t[0], f'character(len={t[1:]})')} :: v{n}")
        for n, t in enumerate(targets):
            lines.append(f"    v{n} = {dict(i='-1', r='-1d0', l='.false.').get(t[0], repr(' '))}")
        lines.append("    open(11, file='golden.in', status='replace')")
        for rec in records:
            lines.append(f"    write(11, '(A)') {fstr(rec)}")
        lines.append("    close(11)")
        lines.append("    open(11, file='golden.in', status='old')")
        names = ", ".join(f"v{n}" for n in range(len(targets)))
        lines.append(f"    read(11, {fstr(fmt)}, iostat=ios) {names}")
        lines.append("    close(11)")
        lines.append(f"    write(10, '(A)') '@in {k}'")
        lines.append("    write(10, '(I0)') ios")
        for n, t in enumerate(targets):
            if t[0] == "i":
                lines.append(f"    write(10, '(I0)') v{n}")
            elif t[0] == "r":
                lines.append(f"    write(10, '(ES26.17E3)') v{n}")
            elif t[0] == "l":
                lines.append(f"    write(10, '(I0)') merge(1, 0, v{n})")
            else:
                lines.append(f"    write(10, '(A)') v{n}")
        lines.append("  end block")
    lines += ["  close(10)", "end program golden", ""]
    return "\n".join(lines)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "golden.f90")
        with open(src, "w") as f:
            f.write(program())
        subprocess.run(["gfortran", "-ffree-line-length-none", "-fno-sign-zero", "-o", "golden", "golden.f90"], cwd=tmp, check=True)
        subprocess.run(["./golden"], cwd=tmp, check=True)
        with open(os.path.join(tmp, "golden.out")) as f:
            out = f.read().split("\n")[:-1]
    blocks = {}
    key = None
    for line in out:
        if line.startswith("@out ") or line.startswith("@in "):
            key = line
            blocks[key] = []
        else:
            blocks[key].append(line)
    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "output_cases.tsv"), "w") as f:
        f.write("# id\tformat\titems\trecords (written by gfortran; see tests/peers/make_fortran_format_golden.py)\n")
        for k, (fmt, items) in enumerate(OUTPUT_CASES):
            recs = blocks[f"@out {k}"]
            f.write(f"out{k:02d}\t{fmt}\t{join(kind + ':' + v for kind, v in items)}\t{join(recs)}\n")
    with open(os.path.join(OUT_DIR, "input_cases.tsv"), "w") as f:
        f.write("# id\tformat\trecords\ttargets\tstatus\tvalues (read by gfortran; see tests/peers/make_fortran_format_golden.py)\n")
        for k, (fmt, records, targets) in enumerate(INPUT_CASES):
            got = blocks[f"@in {k}"]
            ios = int(got[0])
            status = "0" if ios == 0 else ("+" if ios > 0 else "-")
            values = got[1:] if ios == 0 else []
            values = [v.strip() if t[0] in "irl" else v for t, v in zip(targets, values)]
            f.write(f"in{k:02d}\t{fmt}\t{join(records)}\t{join(targets)}\t{status}\t{join(values)}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
