// The blob a member publishes to a site, as an App Server receives it whole: one record of a u16
// type, a u8 name length counting its zero, the name, a u32 data length and the data.
//
//     if (!ycBlobValid(blob.data(), blob.size(), kind, blobNo, ext)) refuse it
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Whether a blob is a well-formed record of its kind: kind 1, a logo image of type 5 named
// "<blob number>.<ext>" (ext of 1 to 7 letters, digits and single dots); any other kind, a site
// file of type 10 named "<nine digits>.yai". The lengths must add up to the blob's size exactly.
bool ycBlobValid(const uint8_t *b, size_t n, uint32_t kind, uint32_t blobNo, const std::string &ext);
