// The program's drawn pictures, compiled in as named resources.
#pragma once

// Makes every picture loadable by name (TPngImage/TBitmap::LoadFromResourceName). Call once at
// start-up.
void RegisterArtResources();
int ArtResourceCount();
