#pragma once
#include <cstddef>
#include <span>

// The encrypted resource archive compiled into the program.
std::span<const std::byte> compiledResourceArchive();
