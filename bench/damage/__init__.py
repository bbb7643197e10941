"""The damage runner behind bench/random_damage.py (its head tells how to
run it). From the bottom: common (small helpers), volumes (the maker of
volumes and their reference saves), ondisk and layouts (what each file owns
on the undamaged image), placing (the structures that place the files, the
places of bad areas, and the judge of failed reads over them), scan and
medium (scan_bench on an image, and on a failing medium through FUSE or a
loop device), judge (a run's files against the reference, and the cost of
failed reads), report (the figures shared by several modes), modes/ (one
file a mode) and cli (the command)."""
