// The style information records as the browser reads them: a published style's tagStyleOrigin,
// a shared style's tagStyleShare and a local or temporary style's tagStyleLocal (the store's
// layouts, Stylvault.h), each field read for whichever kind the style is. Every read is bounded
// by the record's size for its kind: a style without a record, or a field beyond it, reads as
// zero or empty. Texts are UTF-8 in the records and come out in the program's UTF-16.
#pragma once
#include <cstdint>
#include <string>

#include "Stylvault.h"
#include "Vcl.h"

// Download states of a published style's information record.
constexpr uint32_t STYLE_NOT_DOWNLOADED = 2;
constexpr uint32_t STYLE_DOWNLOADING = 3;
constexpr uint32_t STYLE_DOWNLOADED = 4;

namespace stylerecord {

// One entry of a style's part table, [segment kind 0-3][variant 0-7][slot 0-15], whatever the
// style's kind: the style and variant the part is taken from, its channel, program and volume.
// A published style's entries name the style itself; a shared style's name published styles.
struct Slot {
  int32_t kind = 0, id = 0;
  int8_t variant = 0;
  uint8_t channel = 0, program = 0, volume = 0;
};
// False for an empty slot (a published entry's negative channel, a source id of 0) and for one
// the record does not hold.
bool ReadSlot(const tagProStyle* style, int kind, int variant, int slot, Slot& out);

// Whether a part of the style's table is taken from (kind, id).
bool NamesSource(const tagProStyle* style, int32_t kind, int32_t id);

// The count byte of a segment kind (kinds 2 and 3: major variants low nibble, minor high).
uint8_t SegmentCount(const tagProStyle* style, int kind);
// A segment's volume 0-100: a published style's are all 100.
int SegmentVolume(const tagProStyle* style, int kind, int variant);
// The bars of an intro (kind 2) or outro (kind 3) variant.
int EdgeBars(const tagProStyle* style, int kind, int variant);
// The time-signature index the record was made for (published and shared styles).
int Meter(const tagProStyle* style);
int Tempo(const tagProStyle* style);
// Hundredths: a published style's, a shared style's for the other kinds.
unsigned Score(const tagProStyle* style);
// The genre bytes of a published (four) or shared (two) style as stored (negative: none, 0-23 a
// genre); none for other kinds. Answers how many were written to codes[4].
int Genres(const tagProStyle* style, int8_t codes[4]);
// A published record's download state as stored (4 for every other value but 2 and 3, and for
// styles of other kinds); setting it touches only published records.
uint32_t DownloadState(const tagProStyle* style);
void SetDownloadState(tagProStyle* style, uint32_t state);

UnicodeString Name(const tagProStyle* style);
UnicodeString Author(const tagProStyle* style);
UnicodeString Description(const tagProStyle* style);
// The bytes a local style's name field holds before its zero.
constexpr size_t kLocalNameBytes = 39;
// A local style's new name: UTF-8, cut to the field on a character boundary; false for a
// style that is not local or has no record.
bool SetLocalName(tagProStyle* style, const std::string& utf8);
// A UTF-8 text cut to at most `bytes` bytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t bytes);

// A published record before the service's answer fills it: its size word, no genre, empty
// part slots (the store's initial state); a shared record is all zero.
void InitialiseRecord(int32_t kind, uint8_t* info);

}  // namespace stylerecord
