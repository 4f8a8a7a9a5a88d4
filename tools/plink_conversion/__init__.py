"""The pieces of tools/plink_to_parlix.py: names and files, the .bed, the persons' values, the
pedigree lines and the model loci."""
