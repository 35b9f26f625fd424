#pragma once

// The one home of the version texts: the daemon worker announces them, the settings tab shows
// them, and the programs print them for --version.
inline constexpr char kVersion[] = "0.5-66-g82f31c8";
inline constexpr char kBuildTime[] = "2025-09-13 11:22:17";
inline constexpr char kVersionText[] = "version: 0.5-66-g82f31c8";
inline constexpr char kBuildText[] = "build: 2025-09-13 11:22:17";
