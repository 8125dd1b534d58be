#pragma once

// The parameters' IDs, as the parameter tree, saved state, presets, control attachments and help
// keys name them. Saved projects and presets find their values by these strings: never change one.
namespace ParameterIds
{
inline constexpr const char* kRate = "duckrate";
inline constexpr const char* kDepth = "duckdepth";
inline constexpr const char* kAttack = "duckattack";
inline constexpr const char* kRelease = "duckrelease";
inline constexpr const char* kShape = "duckshape";
inline constexpr const char* kOn = "duckon";
} // namespace ParameterIds
