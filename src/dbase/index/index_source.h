#pragma once
// The bytes of an index file, read a page at a time. Other programs update the index while the
// table is open, so nothing is cached: every read goes to the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace marbete::dbase::detail {

class IndexSource {
public:
    // Opens `path` for reading; throws EDBEngineError naming the file when it cannot.
    static std::shared_ptr<IndexSource> openFile(const std::filesystem::path& path);
    // Bytes held by the caller, who keeps them alive; `name` stands for the file in messages.
    static std::shared_ptr<IndexSource> fromMemory(const void* data, std::size_t size,
                                                   std::string name);

    virtual ~IndexSource() = default;
    const std::string& name() const { return name_; }
    virtual std::uint64_t size() const = 0;
    // `length` bytes at `offset`; throws EDBEngineError ("... is damaged: ...") when the range
    // lies outside the file or the read fails.
    std::vector<unsigned char> read(std::uint64_t offset, std::size_t length,
                                    const char* what) const;

protected:
    explicit IndexSource(std::string name) : name_(std::move(name)) {}
    virtual bool readAt(std::uint64_t offset, unsigned char* out, std::size_t length) const = 0;

private:
    std::string name_;
};

// Throws EDBEngineError "Index file <name> is damaged: <what>".
[[noreturn]] void throwDamaged(const std::string& name, const std::string& what);

} // namespace marbete::dbase::detail
