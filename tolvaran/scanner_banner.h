// What the scanner shows first: what it does and which files it writes.
#pragma once

// Writes the banner, the notice and the hyphen line.
void WRITE_BANNER();
