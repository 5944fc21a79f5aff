/*
 * Keeps a table of embedded archives by id and hands one of them to the paint manager as its skin
 * archive. Registration stores just pointer and size; switching reads the entry under the mutex,
 * then copies the bytes and calls the toolkit with the lock released.
 */
#include "shell/ZipResource.h"

#include "ui/CPaintManagerUI.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Embedded {
    const void* data;
    std::size_t size;
};

std::mutex g_mutex;
std::map<unsigned int, Embedded>& Resources()
{
    static std::map<unsigned int, Embedded> resources;
    return resources;
}

} // namespace

void RegisterZipResource(unsigned int id, const void* data, std::size_t size)
{
    std::lock_guard lock(g_mutex);
    if (!data || size == 0)
        Resources().erase(id);
    else
        Resources()[id] = {data, size};
}

bool UseZipResourceAsSkin(unsigned int id)
{
    Embedded found{nullptr, 0};
    {
        std::lock_guard lock(g_mutex);
        auto it = Resources().find(id);
        if (it == Resources().end())
            return false;
        found = it->second;
    }
    // The toolkit takes the length as an unsigned int, so a larger archive is refused instead of
    // being cut short by the cast.
    if (!found.data || found.size == 0 || found.size > 0xFFFFFFFFu)
        return false;
    // Kept for the rest of the process: the toolkit reads skins and images from it at any time.
    static std::vector<std::unique_ptr<std::vector<unsigned char>>> buffers;
    auto copy = std::make_unique<std::vector<unsigned char>>(static_cast<const unsigned char*>(found.data),
                                                             static_cast<const unsigned char*>(found.data) +
                                                                 found.size);
    if (!CPaintManagerUI::SetResourceZip(copy->data(), static_cast<unsigned int>(copy->size())))
        return false;
    std::lock_guard lock(g_mutex);
    // Moving the unique_ptr leaves the bytes where they are, so the pointer given to the toolkit
    // stays valid.
    buffers.push_back(std::move(copy));
    return true;
}
