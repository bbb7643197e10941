#pragma once

#include <cstddef>

// Sizes of the two HFS structures converted below.
constexpr size_t HfsMasterDirectoryBlockSize = 162;
constexpr size_t HfsPlusVolumeHeaderSize = 512;

// Converts an HFS master directory block (162 bytes) in place from big-endian
// to host order, field by field; the signature and the Finder information
// stay as stored.
void SwapHfsMasterDirectoryBlock(void *mdb);

// Converts an HFS Plus / HFSX volume header (512 bytes) in place from
// big-endian to host order; signature, version and finderInfo stay as stored.
void SwapHfsPlusVolumeHeader(void *header);
