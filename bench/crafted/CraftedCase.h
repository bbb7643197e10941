#pragma once

// One crafted image of the crafted-content bench (crafted_bench): a signature
// at every sector, with what follows it built to make one recogniser's walk
// as long as the format allows (a chain from sector to sector, a search that
// finds nothing, a length that claims far more than is there).
//
// To add a case for a new recogniser, put a CRAFTED_CASE in the file of its
// family under bench/crafted/ (any .cpp there is built into the bench):
//
//     CRAFTED_CASE(MyFormatChain, 42, "MYFMT sub-chunks stepping over sectors",
//                  [](quint64 index, quint64 count) { ... return the 512 bytes of sector index ... });
//
// Every recogniser of the formats table is also run, without a case of its
// own, over images made from its signatures in the shipped header file.

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

struct CraftedCase
{
    std::string name;
    int typeId; // the built-in type id whose recogniser it aims at
    // The 512 bytes of sector `index` of an image of `count` sectors.
    std::function<QByteArray(quint64 index, quint64 count)> sector;
};

std::vector<CraftedCase> &CraftedCases();

struct CraftedCaseRegistrar
{
    explicit CraftedCaseRegistrar(CraftedCase c) { CraftedCases().push_back(std::move(c)); }
};

#define CRAFTED_CASE(id, typeId, name, ...) \
    static const CraftedCaseRegistrar crafted_##id{CraftedCase{name, typeId, __VA_ARGS__}}

// Small helpers for the builders.
namespace crafted {

inline void PutBe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}
inline void PutLe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void PutLe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void Put(QByteArray &b, int at, const QByteArray &bytes)
{
    b.replace(at, bytes.size(), bytes);
}

} // namespace crafted
