// The exFAT contents writer of the reader tests, for a volume with photos.
#include "../fs/exfat/ExFatImageWriter.cpp"
