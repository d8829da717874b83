# Aliases for people who have make; ./project.sh does the work so that CI and people run the
# same steps, and a fresh machine needs no make.
.PHONY: test bench run deb deb-check clean

test:
	./project.sh test

bench:
	./project.sh bench

run:
	./project.sh run

deb:
	./project.sh deb

deb-check:
	./project.sh deb-check

clean:
	rm -rf build
