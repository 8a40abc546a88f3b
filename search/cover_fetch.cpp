// SPDX-License-Identifier: MIT
#include "search/cover_fetch.h"

#include "platform/environment.h"
#include "platform/http_get.h"

namespace qs {

CoverFetch::CoverFetch(const Environment& environment, QObject* parent)
    : HandOff(parent), environment_(environment) {}

CoverFetch::~CoverFetch() {
    if (cancel_) cancel_->cancel();
    threads_.joinAll();
}

std::uint64_t CoverFetch::fetch(const Text& url) {
    const std::uint64_t ticket = ++newest_;
    if (cancel_) cancel_->cancel();
    auto cancel = std::make_shared<CancelToken>();
    cancel_ = cancel;
    working_.fetch_add(1, std::memory_order_acq_rel);
    const bool launched = threads_.start([this, url, ticket, cancel] {
        ByteString picture = readUrlFile(url, environment_, cancel.get());
        if (!cancel->cancelled())
            post([this, ticket, picture = std::move(picture)] {
                if (ticket == newest_) emit fetched(ticket, picture);
            });
        working_.fetch_sub(1, std::memory_order_acq_rel);
    });
    if (!launched) working_.fetch_sub(1, std::memory_order_acq_rel); // no thread to be had: no picture
    return ticket;
}

} // namespace qs

// The meta-object code in this file's own object, not in one shared by every class of the
// library, so a program that uses one class links nothing of the others (and of what they use).
#include "moc_cover_fetch.cpp"
