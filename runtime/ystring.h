// Fixed-size text fields: the records that go on the wire or into files hold names and addresses
// in char arrays of a set size. ysCopyField is the one way to fill such a field: the text is cut to
// fit with its terminator, and the rest of the field is zero-filled, so no stale bytes of an earlier
// value or of the stack go out with the record.
//
//     char name[32];
//     ysCopyField(name, userName, sizeof name);   // a null source gives an empty field
#pragma once
#include <cstddef>

// Copies at most size - 1 characters of src into dst, terminates it and zero-fills the rest of the
// field. A size of 0 writes nothing; a null src counts as "". Gives the number of characters copied
// (smaller than strlen(src) when the text was cut).
size_t ysCopyField(char *dst, const char *src, size_t size);
