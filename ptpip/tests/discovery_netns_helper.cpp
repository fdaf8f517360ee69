// Runs a program inside a named network namespace with a private tmpfs on
// one folder (the DNS-SD daemon keeps its pid file there, so several test
// daemons can run at once):
//   ptpip_discovery_netns_helper <netns> <folder> <program> [args...]
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <netns> <folder> <program> [args...]\n", argv[0]);
        return 2;
    }
    std::string ns = std::string("/run/netns/") + argv[1];
    int fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
        std::perror("setns");
        return 1;
    }
    close(fd);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("mount namespace");
        return 1;
    }
    mkdir(argv[2], 0755);
    if (mount("tmpfs", argv[2], "tmpfs", 0, "mode=0755") != 0) {
        std::perror("mount tmpfs");
        return 1;
    }
    execv(argv[3], argv + 3);
    std::perror("execv");
    return 127;
}
