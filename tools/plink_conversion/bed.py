"""The PLINK SNP-major .bed: its checks, the persons without any call, the genotype codes of chosen
SNPs and a .bed holding only some of the persons.

A person's genotype takes two bits of its SNP's block, four persons to a byte from the lowest bits:
0 homozygote of allele 1, 1 missing, 2 heterozygote, 3 homozygote of allele 2."""
import os
from collections import Counter
from operator import itemgetter

from plink_conversion.files import Refused

HEADER = b"\x6c\x1b\x01"
NO_CALL = 1
# The code of the person in place k (0 to 3) of a byte, for every byte value.
PLACE_CODES = [bytes((b >> (2 * k)) & 3 for b in range(256)) for k in range(4)]
# The persons of a byte with a call, as bits 0 to 3, for every byte value.
CALLED = bytes(sum(1 << k for k in range(4) if (b >> (2 * k)) & 3 != NO_CALL) for b in range(256))
# A padding (the bits past the last person of a byte, shifted down) holds a genotype call when a pair
# other than 0 and the missing code does.
HOLDS_CALL = 0xAA

def check_bed(path, snps, persons):
    if not os.path.exists(path):
        raise Refused("%s does not exist" % path)
    with open(path, "rb") as f:
        magic = f.read(3)
    if magic[:2] != HEADER[:2] or magic[2:] != HEADER[2:]:
        raise Refused("%s is not a SNP-major PLINK .bed file (its first bytes are %s, not 6c 1b 01)"
                      % (path, magic.hex(" ")))
    expected = 3 + snps * ((persons + 3) // 4)
    size = os.path.getsize(path)
    if size != expected:
        raise Refused("%s holds %d bytes; %d SNPs of the .bim and %d persons of the .fam need %d"
                      % (path, size, snps, persons, expected))


class Bed:
    """A checked .bed read into memory."""

    def __init__(self, path, snps, persons):
        check_bed(path, snps, persons)
        self.persons = persons
        self.block = (persons + 3) // 4
        with open(path, "rb") as f:
            self.data = f.read()[3:]
        self.check_padding(path)

    def check_padding(self, path):
        """A writer leaves the same bits past the last person in every block: 0, or the missing code of
        each place when it fills its matrix with missing calls before packing. A .bed whose blocks hold
        more persons than the .fam lists has their genotypes there, which differ from block to block:
        it is refused."""
        used = self.persons % 4
        if not used or not self.data:
            return
        counts = Counter(b >> (2 * used) for b in self.data[self.block - 1::self.block])
        fill, _ = min(counts.items(), key=lambda item: (-item[1], item[0]))
        if fill & HOLDS_CALL:
            fill = 0
        differing = 0
        for padding in counts:
            if padding != fill:
                differing |= padding ^ fill
        if differing:
            raise Refused("%s holds at least %d persons where the .fam lists %d: the bits past the last of them "
                          "differ from the writer's fill in %d of its %d SNP blocks"
                          % (path, self.persons + (differing.bit_length() + 1) // 2, self.persons,
                             sum(n for padding, n in counts.items() if padding != fill), sum(counts.values())))

    def block_of(self, snp):
        return self.data[snp * self.block:(snp + 1) * self.block]

    def codes(self, snp):
        """The codes of one SNP, one byte per person in .fam order."""
        block = self.block_of(snp)
        codes = bytearray(4 * self.block)
        for k in range(4):
            codes[k::4] = block.translate(PLACE_CODES[k])
        return bytes(codes[:self.persons])

    def called(self):
        """For each person, whether it has a call at some SNP."""
        called = 0
        for snp in range(len(self.data) // self.block if self.block else 0):
            called |= int.from_bytes(self.block_of(snp).translate(CALLED), "little")
        bits = called.to_bytes(self.block, "little")
        return [bool(bits[i // 4] >> (i % 4) & 1) for i in range(self.persons)]

    def write_persons(self, f, kept):
        """Writes a .bed of the persons `kept` (indices in .fam order), in that order, into the open
        binary file f."""
        pick = itemgetter(*kept) if len(kept) > 1 else (lambda codes: (codes[kept[0]],))
        block = (len(kept) + 3) // 4
        f.write(HEADER)
        for snp in range(len(self.data) // self.block):
            codes = bytes(pick(self.codes(snp))) + bytes(4 * block - len(kept))
            packed = 0
            for k in range(4):
                packed += int.from_bytes(codes[k::4], "little") << (2 * k)
            f.write(packed.to_bytes(block, "little"))
