# make test     install missing packages, build (Debug, sanitizers) and run every test
# make example  build and run an analysis on the bundled example study
# make bench    build the benchmarks (Release), run them, time option 24 and options 7 and 9 against
#               PLINK, options 10 and 15 against plink2, option 23 against Beagle, the polygenic fit and
#               option 29 against GEMMA, time the fit of two traits with one missing in a third of a
#               family study (options 31 and 29), check option 11's p-values against PLINK and option 8's
#               null p-values, time option 8 on every core against one thread, time option 26
#               with every converted SNP a model locus against the tested SNP alone, on large trio
#               studies and far starts, and check its recovery and null calibration
# make fuzz     build the input-reader fuzzers with clang and run each for FUZZ_SECONDS (default 60)
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: deps test build release example bench fuzz clean

deps:
	@scripts/install_deps.sh

# The test build is compiled by clang, which builds the instrumented code about twice as fast as g++
# (the Release build stays with the system compiler).
build: deps
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARLIX_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(DEBUG_DIR) -j $(JOBS)

test: build
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

example: release
	examples/run_example.sh $(RELEASE_DIR)/bin/parlix

bench: deps
	@scripts/install_deps.sh libbenchmark-dev plink1.9 plink2 python3 beagle gemma
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLIX_BENCH=ON -DPARLIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bench/run_all.sh $(RELEASE_DIR)
	bench/marginal_vs_plink.sh $(RELEASE_DIR)/bin/parlix
	bench/snp_kinship_vs_plink2.sh $(RELEASE_DIR)/bin/parlix
	bench/imputation_vs_beagle.sh $(RELEASE_DIR)/bin/parlix
	bench/case_control_vs_plink.sh $(RELEASE_DIR)/bin/parlix
	bench/equilibrium_vs_plink.sh $(RELEASE_DIR)/bin/parlix
	bench/polygenic_fit_vs_gemma.sh $(RELEASE_DIR)
	bench/frame_fit_timing.sh $(RELEASE_DIR)/bin/parlix
	bench/ped_gwas_vs_gemma.sh $(RELEASE_DIR)/bin/parlix
	bench/pca_vs_plink2.sh $(RELEASE_DIR)/bin/parlix
	bench/tdt_vs_plink.sh $(RELEASE_DIR)/bin/parlix
	bench/npl_null_check.sh $(RELEASE_DIR)/bin/parlix
	bench/npl_study_timing.sh $(RELEASE_DIR)/bin/parlix
	bench/maternal_fetal_loci.sh $(RELEASE_DIR)/bin/parlix
	bench/maternal_fetal_trios.sh $(RELEASE_DIR)/bin/parlix
	bench/maternal_fetal_calibration.sh $(RELEASE_DIR)/bin/parlix

fuzz: deps
	@scripts/install_deps.sh clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARLIX_FUZZ=ON -DPARLIX_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	tests/fuzz/run_fuzzers.sh $(FUZZ_DIR)/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
