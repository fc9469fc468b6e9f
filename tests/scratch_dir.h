#pragma once
// A scratch folder in the system's temporary folder, removed with everything in it at the end;
// test tables are placed in it by link (a copy on Windows, where links need a privilege).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

struct ScratchDir {
    std::string path;

    explicit ScratchDir(const char* name = "scratch") {
        std::random_device seed;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path.empty(); attempt++) {
            const std::filesystem::path candidate =
                base / (std::string("velloric_") + name + "_" + std::to_string(seed()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path = candidate.generic_string();
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }

    // Empties the folder, keeping it (Windows refuses while a file in it is open or mapped).
    void clear() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            std::filesystem::remove_all(entry.path(), error);
            EXPECT_FALSE(error) << entry.path() << ": " << error.message();
        }
    }

    void write(const std::string& file, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void link(const std::string& tables, const std::string& file) const {
        std::error_code error;
#ifdef _WIN32
        // The copy keeps the tables' read-only mode, which would keep it from being removed.
        if (std::filesystem::copy_file(tables + "/" + file, path + "/" + file, error))
            std::filesystem::permissions(path + "/" + file, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, error);
#else
        std::filesystem::create_symlink(tables + "/" + file, path + "/" + file, error);
#endif
        ASSERT_FALSE(error) << file << ": " << error.message();
    }
};
