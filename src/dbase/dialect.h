#pragma once
// The kinds of table file the engine reads, by the program that writes them. The file format,
// the locks and the production index all depend on it, so it sits below each of them.

namespace marbete::dbase {

// DBase2 (version 0x02, the older header) is read but never written.
enum class Dialect { DBase3, DBase4, FoxPro2, VisualFoxPro, DBase2 };

inline bool isFoxPro(Dialect dialect) {
    return dialect == Dialect::FoxPro2 || dialect == Dialect::VisualFoxPro;
}

} // namespace marbete::dbase
