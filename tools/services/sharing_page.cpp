// SPDX-License-Identifier: MIT
#include "tools/services/sharing_page.h"

namespace qs::services {

std::string sharedFilePage(const std::string& archiveLink, std::size_t archiveSize) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Y1.zip</title></head><body>\n"
           "<p>Y1.zip (" +
           std::to_string(archiveSize) +
           " 字节)</p>\n<a href=\"javascript:void(0)\" onclick=\"free_down_action('" + archiveLink +
           "', 'Y1.zip', 1)\">普通下载</a>\n"
           "<a href=\"javascript:void(0)\" onclick=\"free_down_action('" +
           archiveLink + "?mirror=2', 'Y1.zip', 2)\">备用下载</a>\n</body></html>\n";
}

std::string missingFilePage() {
    return "<!DOCTYPE html>\n<html><body><p>文件不存在或已被删除。</p></body></html>\n";
}

} // namespace qs::services
