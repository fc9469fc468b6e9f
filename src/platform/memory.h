#pragma once
// Large zero-filled memory blocks whose allocation fails cleanly instead of throwing.
#include <cstddef>
#include <cstdint>

// Physical memory available to this process: the machine's RAM, or a lower container limit.
uint64_t availablePhysicalMemory();

// A block of zero pages, or nullptr if the system refuses. Pages become real only when touched.
void* allocatePages(std::size_t bytes);
void releasePages(void* block, std::size_t bytes);

// Returns every page of a block from allocatePages to zeros: on Linux without touching them (the
// pages are given back), elsewhere by writing them.
void zeroPages(void* block, std::size_t bytes);

// Makes every page of a block from allocatePages real now, keeping its contents.
void populatePages(void* block, std::size_t bytes);
