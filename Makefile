# Everything a fresh Debian machine needs is installed here, so `make demo` and `make test`
# work from a clean clone.
PYTHON ?= python3
VENV := .venv
PY := $(VENV)/bin/python
JOBS ?= 2
CPP_BUILD := build/cpp
DEB_PACKAGES := cmake g++ make binutils tao-pegtl-dev libgtest-dev libcli11-dev
EXAMPLE := examples/notes.org

.PHONY: demo test cpp-test py-test install deps bench

demo: install
	@$(PY) -c "import sys, tamselpython; print(tamselpython.parse_string(open(sys.argv[1], encoding='utf-8').read()))" $(EXAMPLE)

test: cpp-test py-test

# Installs the Debian packages that are missing, and only those.
deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip

# Builds the wheel and installs it with the test tools into the project's environment.
install: deps $(PY)
	$(PY) -m pip install -q ".[test]"

# Throughput and memory against the floor and the peers on 1, 10 and 100 MB corpora; prints
# the table, writes bench/out/benchmark.json and docs/benchmark.png.
bench: install
	@command -v pandoc >/dev/null || (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq pandoc)
	$(PY) -m pip install -q org-python matplotlib
	$(PY) bench/run.py

# The C++ tests, and the test-only extension that the Python tests load from this build.
cpp-test: deps $(PY)
	cmake -S . -B $(CPP_BUILD) -DTAMSEL_TESTS=ON -DTAMSEL_PROBE=ON -DPython_EXECUTABLE=$(abspath $(PY))
	cmake --build $(CPP_BUILD) -j $(JOBS)
	cd $(CPP_BUILD) && ctest --output-on-failure -j $(JOBS)

py-test: install cpp-test
	TAMSEL_PROBE_DIR=$(abspath $(CPP_BUILD))/tests/python/probe $(PY) -m pytest -q tests/python
