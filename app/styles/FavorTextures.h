// The favourite textures of the style browser, as far as the texture lists use them. The style
// browser defines them.
#pragma once

// Adds the texture (style kind, style id, segment kind, variant, channel) to the favourites, or
// with add false removes it.
void SetFavorTexture(int styleKind, int styleId, int segmentKind, int variant, int channel, bool add);
