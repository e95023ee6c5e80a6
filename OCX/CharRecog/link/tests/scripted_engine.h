// The scripted test engine: a program built under the name `readseer` in a
// folder of its own (target `scripted_readseer`), which the engine link and
// the recognition control are tested against over real pipes.
//
// It takes its script from the file named by the environment variable
// `SCRIPTED_ENGINE_SCRIPT` (no variable or no file: an empty script) and
// writes beside it:
//   <script>.bytes  every byte it received on its standard input, as received
//   <script>.info   "args" and its arguments, "fds" and the descriptors it
//                   held at start, and "ProductCode N" (-1 when missing)
//                   for every STARTRCG, as read from the registry then
// The script is one step a line, run in order; blank lines and lines
// starting with '#' are skipped:
//   frame             read one frame (the end of input exits with 0)
//   reply TEXT        answer TEXT plus a terminator, with its u16 length
//                     (TEXT is the rest of the line, trailing blanks kept)
//   cut N TEXT        announce TEXT's full length, then write only N bytes
//   big N             answer a reply of N bytes
//   sleep MS          wait
//   exit CODE         exit at once with CODE
//   close-input       close the standard input (then "input closed" in .info)
//   close-output      close the standard output
//   hang              sleep until killed
//   result FILE       queue FILE as the result of the next STARTRCG: it is
//                     copied to the path the command names; the last file
//                     queued serves every later STARTRCG as well
//   answer KEY TEXT   queue TEXT as the answer to the next frame whose
//                     keyword is KEY (e.g. "answer STARTRCG ERROR E0002441");
//                     queued answers for a key go out in order
//   ignore-quit       QUIT is answered, and the engine then hangs
//   serve             the well-behaved loop (also run when the script ends):
//                     every frame is answered by its queued answer or
//                     "READY 00000000"; QUIT is answered and exits with 0;
//                     the end of input exits with 0
#pragma once

namespace scripted_engine {

inline constexpr const char* kScriptVariable = "SCRIPTED_ENGINE_SCRIPT";
inline constexpr const char* kBytesSuffix = ".bytes";
inline constexpr const char* kInfoSuffix = ".info";

}  // namespace scripted_engine
