// The notice list of the web side (the address of page 7) and its pictures. The state
// folder's "noticelist.json" answers when there is one; else a sample the service builds: two
// picture slides, three headlines and two list groups, whose pictures it draws itself and
// whose addresses point at its own pages. Pictures are served under "notices/pictures/NAME",
// a plain name, from the state folder's "noticepictures/" or else the sample's own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hmservice {

// The list as UTF-8 JSON; base is the web side's own address ("http://127.0.0.1:12072").
std::string NoticeList(const std::string& stateFolder, const std::string& base);
// A picture by its plain name: false (nothing served) for a name with a path, a leading dot or
// a character other than letters, digits, '.', '-' and '_', and for an unknown one.
bool NoticePicture(const std::string& stateFolder, const std::string& name, std::vector<uint8_t>& bytes,
                   std::string& type);

}  // namespace hmservice
