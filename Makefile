# Entry points; the scripts do the work so that CI and people run the same steps.
.PHONY: test bench run clean

test:
	scripts/run-tests.sh

bench:
	scripts/run-bench.sh

run:
	scripts/run-app.sh

clean:
	rm -rf build
