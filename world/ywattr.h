// Attribute table of the world model: the table of object attributes named by the client
// configuration's ATTRFILE. Built with the world model's data files.
#pragma once

// Opens the attribute table from a file; nonzero on success.
int ygOpenAttrTable(const char *fileName);
