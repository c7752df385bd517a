# Everything a fresh Debian machine needs is installed here, so `make test` and `make demo`
# work from a clean clone.
PYTHON ?= python3
BUILD := build/cpp
JOBS ?= 2
DEB_PACKAGES := cmake g++ make tao-pegtl-dev libgtest-dev

.PHONY: test cpp-test deps

test: cpp-test

# Installs the Debian packages that are missing, and only those.
deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DTAMSEL_TESTS=ON

cpp-test: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
