// What the skeleton extractor shows first: what it does, what it reads and writes.
#pragma once

// Writes the banner, the notice and the hyphen line.
void WRITE_SKELETON_BANNER();
