/*
 * Turns an errno into a failure kind and fixed words for the user by scanning a constant table,
 * and names an errno by its system symbol. MeaningOf returns the first row whose value matches. An
 * errno outside the table gets reason Other with null words, and callers then fall back to
 * ErrorName.
 */
#include "platform/io/ErrnoMeaning.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A table entry pairing an errno value with its meaning.
struct Row {
    int err;
    ErrnoMeaning meaning;
};

// The failures a user meets opening a port, a socket or a log file, and
// writing to them.
constexpr Row kTable[] = {
    {ENOENT, {ErrorReason::NotFound, "文件或目录不存在"}},
    {ENOTDIR, {ErrorReason::NotFound, "路径中有一段不是目录"}},
    {ENXIO, {ErrorReason::NotFound, "设备不存在"}},
    {ENODEV, {ErrorReason::NotFound, "设备不存在"}},
    {EACCES, {ErrorReason::NoPermission, "没有权限"}},
    {EPERM, {ErrorReason::NoPermission, "不允许这样做"}},
    {EROFS, {ErrorReason::NoPermission, "文件系统是只读的"}},
    {EBUSY, {ErrorReason::Busy, "被其他程序占用"}},
    // Busy where a lock was taken without waiting (another program holds
    // it); elsewhere a write that would have had to wait.
    {EWOULDBLOCK, {ErrorReason::Busy, "资源暂时不可用"}},
    {ENOTTY, {ErrorReason::NotATerminal, "设备不支持这项操作"}},
    {EADDRINUSE, {ErrorReason::Other, "端口已被占用"}},
    {EADDRNOTAVAIL, {ErrorReason::Other, "本机没有这个地址"}},
    {ECONNREFUSED, {ErrorReason::Other, "连接被拒绝"}},
    {EHOSTUNREACH, {ErrorReason::Other, "主机不可达"}},
    {ENETUNREACH, {ErrorReason::Other, "网络不可达"}},
    {ENETDOWN, {ErrorReason::Other, "网络已断开"}},
    {ETIMEDOUT, {ErrorReason::Other, "连接超时"}},
    {ECONNRESET, {ErrorReason::Other, "连接被对方重置"}},
    {ECONNABORTED, {ErrorReason::Other, "连接已中止"}},
    {EPIPE, {ErrorReason::Other, "对方已关闭"}},
    {ENOTCONN, {ErrorReason::Other, "未连接"}},
    {EISCONN, {ErrorReason::Other, "已经连接"}},
    {ECANCELED, {ErrorReason::Other, "已取消"}},
    {ENOSPC, {ErrorReason::Other, "设备上没有空间"}},
    {EDQUOT, {ErrorReason::Other, "超出磁盘配额"}},
    {EFBIG, {ErrorReason::Other, "文件太大"}},
    {EISDIR, {ErrorReason::Other, "这是一个目录"}},
    {EEXIST, {ErrorReason::Other, "文件已存在"}},
    {ENAMETOOLONG, {ErrorReason::Other, "文件名太长"}},
    {ELOOP, {ErrorReason::Other, "符号链接层数太多"}},
    {EMFILE, {ErrorReason::Other, "打开的文件太多"}},
    {ENFILE, {ErrorReason::Other, "打开的文件太多"}},
    {EIO, {ErrorReason::Other, "输入输出错误"}},
    {EINVAL, {ErrorReason::Other, "参数无效"}},
    {EBADF, {ErrorReason::Other, "文件描述符无效"}},
    {ENOMEM, {ErrorReason::Other, "内存不足"}},
    {ENOBUFS, {ErrorReason::Other, "缓冲区不足"}},
    {EMSGSIZE, {ErrorReason::Other, "报文太长"}},
    {EOPNOTSUPP, {ErrorReason::Other, "不支持这项操作"}},
};

}  // namespace

// A short linear scan over the constant table with no state of its own, so any thread may call it.
ErrnoMeaning MeaningOf(int err) {
    for (const Row& row : kTable) {
        // The first match wins, so row order would decide if two rows ever shared a value.
        if (row.err == err) return row.meaning;
    }
    // Value-initialised: reason Other, words null.
    return {};
}

std::string ErrorName(int err) {
    // strerrorname_np returns null for a value without a symbol, so ErrorName(-1), for example,
    // gives "errno -1".
    const char* name = ::strerrorname_np(err);
    return name != nullptr ? name : "errno " + std::to_string(err);
}

}  // namespace platform
