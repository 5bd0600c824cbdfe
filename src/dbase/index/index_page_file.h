#pragma once
// An index file opened for writing, read and written a page at a time with pread/pwrite. Nothing
// is cached: the caller holds the table's header lock while it reads and writes, since other
// programs update the same index. Page writes are counted (the benchmark reports them), and a
// barrier (fdatasync) orders what must reach the disk before the next write.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace marbete::dbase::detail {

class IndexPageFile {
public:
    // Opens `path` read-write; throws EDBEngineError naming the file when it cannot.
    // `beforeWrite`, when given, is called with the count of writes so far before each write;
    // an exception from it stops the write (the crash tests stop a writer half-way so).
    IndexPageFile(const std::filesystem::path& path, bool syncBarriers,
                  std::function<void(std::uint64_t)> beforeWrite = {});
    ~IndexPageFile();
    IndexPageFile(const IndexPageFile&) = delete;
    IndexPageFile& operator=(const IndexPageFile&) = delete;

    const std::string& name() const { return name_; }
    std::uint64_t size() const;
    // `length` bytes at `offset`; throws EDBEngineError ("... is damaged: ...") past the end.
    std::string read(std::uint64_t offset, std::size_t length, const char* what) const;
    void write(std::uint64_t offset, const std::string& bytes);
    // Everything written so far reaches the disk before anything written after.
    void barrier();

    std::uint64_t writes() const { return writes_; }

private:
    std::string name_;
    int fd_ = -1;
    bool syncBarriers_;
    std::function<void(std::uint64_t)> beforeWrite_;
    std::uint64_t writes_ = 0;
};

} // namespace marbete::dbase::detail
