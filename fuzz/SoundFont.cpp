// Sound font files (SF2) whose name and presets the engine reads for the program's lists and
// its default font. The whole input is the file.
#include "Bytes.h"
#include "Engine.h"

namespace fuzz {

namespace {

void Chunk(hm::ByteWriter& w, const char* id, const Bytes& body) {
  w.Bytes(id, 4);
  w.U32(uint32_t(body.size()));
  w.Bytes(body.data(), body.size());
  if (body.size() & 1) w.U8(0);
}

Bytes List(const char* type, const std::vector<std::pair<const char*, Bytes>>& chunks) {
  hm::ByteWriter w;
  w.Bytes(type, 4);
  for (const auto& [id, body] : chunks) Chunk(w, id, body);
  return w.data();
}

Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// A preset header record: 20-byte name, program, bank, bag index, three reserved words.
void Preset(hm::ByteWriter& w, const std::string& name, uint16_t program, uint16_t bank, uint16_t bag) {
  char field[20] = {};
  std::snprintf(field, sizeof field, "%s", name.c_str());
  w.Bytes(field, 20);
  w.U16(program);
  w.U16(bank);
  w.U16(bag);
  w.U32(0);
  w.U32(0);
  w.U32(0);
}

// A small sound font laid out as the format has it: INFO, sample data and the preset data
// lists, with the presets given (and the closing record).
Bytes SoundFontFile(const std::string& name, const std::vector<std::pair<uint16_t, uint16_t>>& presets) {
  hm::ByteWriter ver;
  ver.U16(2);
  ver.U16(1);
  Bytes info = List("INFO", {{"ifil", ver.data()}, {"isng", Text("EMU8000")}, {"INAM", Text(name)}});
  Bytes samples(2 * 64, 0);
  Bytes sdta = List("sdta", {{"smpl", samples}});
  hm::ByteWriter phdr;
  uint16_t bag = 0;
  for (auto [program, bank] : presets) Preset(phdr, "Preset " + std::to_string(program), program, bank, bag++);
  Preset(phdr, "EOP", 0, 0, bag);
  Bytes zeros4(4, 0), zeros10(10, 0), zeros46(46, 0), zeros22(22, 0);
  Bytes pdta = List("pdta", {{"phdr", phdr.data()}, {"pbag", zeros4}, {"pmod", zeros10}, {"pgen", zeros4},
                             {"inst", zeros22}, {"ibag", zeros4}, {"imod", zeros10}, {"igen", zeros4},
                             {"shdr", zeros46}});
  hm::ByteWriter body;
  body.Bytes("sfbk", 4);
  Chunk(body, "LIST", info);
  Chunk(body, "LIST", sdta);
  Chunk(body, "LIST", pdta);
  hm::ByteWriter file;
  Chunk(file, "RIFF", body.data());
  return file.data();
}

}  // namespace

void Start() { StartEngine(); }

void Seeds(SeedSink& out) {
  out.Add(SoundFontFile("General", {{0, 0}, {1, 0}, {0, 8}, {48, 0}, {0, 128}, {25, 128}}));
  out.Add(SoundFontFile("Drums only", {{0, 128}}));
  out.Add(SoundFontFile("", {{127, 0}, {128, 0}, {5, 1}}));
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  if (size > (4 << 20)) return 0;
  static const std::string path = ScratchPath("in.sf2");
  WriteFile(path, data, size);
  char name[80];
  int melodicCount = 128, drumCount = 128;
  static SoundFontPreset melodic[128], drums[128];
  MM_GetFontInfo(path.c_str(), name, &melodicCount, melodic, &drumCount, drums);
  MM_GetFontInfo(path.c_str(), nullptr, &melodicCount, nullptr, &drumCount, nullptr);
  return 0;
}
