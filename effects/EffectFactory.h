#pragma once

class KFX;

// Turns an effect index (0-128) into a new effect, or into its display name.
// With nameOut non-null: writes the catalogue name of the index and returns null (nothing built).
// Otherwise: builds the effect of the index, stores ownerModel in it and returns it; the caller
// owns it. Indices without an effect, indices whose effect is not part of this build, and any
// index above 128 give null and write nothing.
KFX* createEffect (unsigned index, char* nameOut, int ownerModel);

// The catalogue name of an index, or null when the index carries no effect.
const char* getEffectCatalogueName (unsigned index) noexcept;
