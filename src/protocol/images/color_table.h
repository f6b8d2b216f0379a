#pragma once
// Colour tables of bitmaps and palette changes, held in cache objects.

#include <array>
#include <cstdint>

#include "protocol/command_stream.h"

// Reads a cache context and from its object a kind and a count: kind 3 holds three-byte colours, kind 4 palette
// indices. count receives 1 to 256; the entries beyond it are left alone.
bool ReceiveColorTable(QxCommandStream& stream, uint32_t& count, std::array<QxColor, 256>& table);

// The palette of a bitmap: the colour table that follows when hasTable says one does, read into table, else the
// default palette. False when the table cannot be read.
bool ReadPalette(QxCommandStream& stream, bool hasTable, std::array<QxColor, 256>& table, const QxColor*& palette);
