// The rule-program assembler: turns a handwritten-ANK rule program written
// as text into the A1 (program) and A2 (leaf table) payloads, and back.
//
// Index
//   text form     (below)
//   programs      RuleProgram, rule_assemble, rule_disassemble
//   members       rule_members (the two payloads as the dictionary writer takes them)
//
// Text form, one item a line; ';' or '#' starts a comment; numbers are
// decimal or 0x hexadecimal:
//   start T             word 0: the word index where runs start
//   entry N T           word N (1 .. 1023) of the entry table of indirect calls
//   org W               the next word is word W (never backwards)
//   head                the 46-byte head at the start word: build, a jump to
//                       the start word + 3, ten stores into the result buffer
//                       (operand 0x02: no real branches, so the pair rules'
//                       copies of it move without change)
//   word V              one raw word
//   NAME:               a label: the word index of the next word
//   MNEMONIC[.L] ...    one instruction (below)
//   row N: C C ...      leaf row N, at most 8 codes (the rest 0)
//   rows N              the leaf table holds at least N rows
//   size N              the program holds at least N words
// T is a label or a number (a word index, up to 0x1FFFF: its bit 16 goes to
// the operand's bit 0x01). The first instruction lies at word 0x3000 unless
// an org says otherwise, so that the tree's leaves conclude where the
// interpreter accepts them. Leaf row 1 must stay without codes: the pair
// rules conclude there for "neither" and such a run must reject.
//
// Instructions: the mnemonic names the opcode's family; ".L" gives its low
// nibble in hexadecimal (default 0). Families with a following word take
// "[OPERAND] TARGET" (one argument is the target), the others "[OPERAND]".
//   leaf.L  row        0x0_      seg.L   0x1_      segp.L  0x2_
//   stroke.L 0x3_      dx.L    0x4_ (no word)      dy.L    0x5_ (no word)
//   bend.L  0x6_       dent.L  0x7_      area.L  0x8_      short.L 0x9_
//   pick.L  0xA_ (no word)               icall.L 0xB_ (its word is kept)
//   jmp jge jlt jz jnz call  0xC0 .. 0xC5        ret 0xC6   build 0xCC
//   prof 0xCF   nop.L 0xC7 .. 0xCB, 0xCD, 0xCE (L = 7 .. 0xE)
//   subr subi addr addi divr divi mulr muli hir hii lor loi ldr ldi sth stl
//                                   0xD0 .. 0xDF (R: a register, I: the operand)
//   fail.L  0xE_       store.L [OPERAND] INDEX [LOW]  0xF_: result[INDEX] = acc
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruleasm {

using LeafRow = std::array<uint8_t, 8>;  // as the dictionary writer's

struct RuleProgram {
  std::vector<uint16_t> words;  // A1, word by word
  std::vector<LeafRow> rows;    // A2
};

// Assembles `text`. True on success; otherwise false with `error` naming
// the line ("line 12: unknown label 'x'").
bool rule_assemble(std::string_view text, RuleProgram* out, std::string* error);

// The text of a program: assembling it gives the same words and rows.
std::string rule_disassemble(const RuleProgram& program);

// The payloads, as stored in LEXDICA1.dic and LEXDICA2.dic.
std::vector<uint8_t> rule_program_payload(const RuleProgram& program);
std::vector<uint8_t> rule_leaf_payload(const RuleProgram& program);
// The program read back from the two payloads.
RuleProgram rule_from_payloads(std::span<const uint8_t> a1, std::span<const uint8_t> a2);

}  // namespace ruleasm
