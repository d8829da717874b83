# Aliases for people who have make; ./project.sh does the work so that CI and people run the
# same steps, and a fresh machine needs no make.
.PHONY: test bench run deb clean

test:
	./project.sh test

bench:
	./project.sh bench

run:
	./project.sh run

deb:
	./project.sh deb

clean:
	rm -rf build
