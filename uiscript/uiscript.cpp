// The program-run script reader and its answering of boxes.
#include "uiscript/uiscript.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace uiscript {

// Any id other than the four answers gives "?".
const char* AnswerName(int id) {
  switch (id) {
    case kIdOk: return "IDOK";
    case kIdCancel: return "IDCANCEL";
    case kIdYes: return "IDYES";
    case kIdNo: return "IDNO";
    default: return "?";
  }
}

// The order is Cancel, then No, then Ok. For example, {ok, cancel} gives Cancel, and a box with
// only Yes gives kIdOk.
int DefaultAnswer(const BoxButtons& b) {
  if (b.cancel) return kIdCancel;
  if (b.no) return kIdNo;
  return kIdOk;
}

std::optional<Script> Script::FromEnvironment(std::string& error) {
  error.clear();
  const char* path = std::getenv(kScriptVariable);
  if (!path || !*path) return std::nullopt;
  // The file is read whole in binary mode, so CRLF endings reach Parse, which strips the '\r'.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read the script ") + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  Script s;
  if (!s.Parse(ss.str(), error)) return std::nullopt;
  return s;
}

namespace {

// The commands that take the rest of their line as a text.
struct Worded {
  // Each word ends in a blank, so the word must be followed by a space.
  const char* word;
  Action::Kind kind;
  // When set, the rest of the line must be a whole number, which goes to Action::command; the text
  // is left empty.
  bool number;
};
constexpr Worded kWorded[] = {
    {"grab ", Action::Kind::Grab, false},         {"type ", Action::Kind::Type, false},
    {"key ", Action::Kind::Key, false},           {"ime ", Action::Kind::Ime, false},
    {"candidate ", Action::Kind::Candidate, true}, {"item ", Action::Kind::Item, true},
    {"rows ", Action::Kind::Rows, false},
};

bool whole_number(const std::string& text, uint32_t& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars rejects a sign and values past uint32_t. The end-pointer check rejects trailing
  // text such as ".5".
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// Lines are appended to the existing queues, and lines before a bad one stay queued when it fails.
bool Script::Parse(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    // A '#' counts as a comment only as the first non-blank character.
    if (b == std::string::npos || line[b] == '#') continue;
    line = line.substr(b);
    if (line == "IDOK") answers_.push_back(kIdOk);
    else if (line == "IDCANCEL") answers_.push_back(kIdCancel);
    else if (line == "IDYES") answers_.push_back(kIdYes);
    else if (line == "IDNO") answers_.push_back(kIdNo);
    else if (line == "close") actions_.push_back(Action{Action::Kind::Close, 0, {}});
    else {
      bool done = false;
      for (const Worded& w : kWorded) {
        const size_t n = std::char_traits<char>::length(w.word);
        // `<=` demands at least one character after the word's blank.
        if (line.size() <= n || line.compare(0, n, w.word) != 0) continue;
        const std::string rest = line.substr(n);
        uint32_t index = 0;
        // A bad index ends the table search with `done` still false. The later checks then fail on
        // the whole line, so an error follows.
        if (w.number && !whole_number(rest, index)) break;
        actions_.push_back(Action{w.kind, index, w.number ? std::string() : rest});
        done = true;
        break;
      }
      if (!done && line.compare(0, 5, "drag ") == 0) {
        std::istringstream ends(line.substr(5));
        Action a{Action::Kind::Drag, 0, {}};
        std::string extra;
        // Four int32 values must be read, nothing may follow, and none may be negative.
        if (ends >> a.from_x >> a.from_y >> a.to_x >> a.to_y && !(ends >> extra) && a.from_x >= 0 && a.from_y >= 0 &&
            a.to_x >= 0 && a.to_y >= 0) {
          actions_.push_back(a);
          done = true;
        }
      }
      uint32_t id = 0;
      // A bare whole number is a command id, for example "32818".
      if (!done && whole_number(line, id)) {
        actions_.push_back(Action{Action::Kind::Command, id, {}});
        done = true;
      }
      if (!done) {
        // The message carries the 1-based line number and the trimmed line.
        error = "script line " + std::to_string(number) + ": " + line;
        return false;
      }
    }
  }
  return true;
}

int Script::AnswerBox(const std::string& utf8_text, const BoxButtons& buttons) {
  int answer = DefaultAnswer(buttons);
  if (!answers_.empty()) {
    // A scripted answer is used whatever buttons the box has.
    answer = answers_.front();
    answers_.pop_front();
  }
  std::fprintf(stderr, "box: %s\nanswer: %s\n", utf8_text.c_str(), AnswerName(answer));
  std::fflush(stderr);
  return answer;
}

std::optional<Action> Script::NextAction() {
  if (actions_.empty()) return std::nullopt;
  Action a = actions_.front();
  actions_.pop_front();
  return a;
}

}  // namespace uiscript
