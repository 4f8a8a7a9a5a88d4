// Huge-page advice for large arrays.
#pragma once

#include <cstddef>

namespace parlix {

// Asks the system to back the whole 2 MiB pages inside [p, p + bytes) with huge pages before their
// first touch: a large array then faults once per 2 MiB rather than once per 4 KiB page. Nothing
// where the system takes no such advice.
void advise_huge_pages(void* p, std::size_t bytes);

}  // namespace parlix
