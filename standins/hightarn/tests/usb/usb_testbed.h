// An emulated USB bus for the libusb backend's tests: umockdev builds the
// sysfs entries and the usbfs node of each device, and a device answers the
// real libusb code's URBs from a chat file of our own:
//   > hex | > zlp | > stall      what the host sends on bulk out (or a stall)
//   < hex | < zlp | < stall | < silent   what the device sends on bulk in
//   ! hex                        an event waiting on the interrupt endpoint
//   ctrl> setup hex [data hex]   a class request the host sends
//   ctrl< setup hex answer hex   a class request with the device's answer
//   gone                         the device is unplugged from here on
//   # ...                        a comment
// Test programs run with libumockdev-preload.so preloaded.
#pragma once

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace usbtest {

using Bytes = std::vector<std::uint8_t>;

// Keeps the hex digits and drops all else, so bytes may be spaced freely: "06 01" gives two bytes.
// A last digit without a partner is dropped. Letters a to f inside a word would count as digits,
// so no words may stand among the bytes.
inline Bytes Hex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes two lower-case digits per byte with nothing between them, the form used for both the
// descriptors and the mismatch messages.
inline std::string ToHex(const std::uint8_t* p, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        out += b;
    }
    return out;
}

// One expected exchange. An Out or In step with empty bytes is a zero-length packet. For control
// steps the first 8 bytes are the setup packet.
struct Step {
    enum Kind { Out, In, Stall, Silent, CtrlOut, CtrlIn, Gone } kind = Out;
    bool inDirection = false;  // for Stall
    Bytes bytes;               // Out/In payload; Ctrl: setup followed by data or answer
};

// Steps are played strictly in order. Events have a queue of their own, because the interrupt
// endpoint is read alongside the conversation and not at a fixed point in it.
struct Chat {
    std::vector<Step> steps;
    std::deque<Bytes> events;
};

inline Chat ParseChat(std::istream& in) {
    Chat chat;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head, rest;
        words >> head;
        std::getline(words, rest);
        // The first word after the head decides between a keyword and data; data is then read from
        // the whole rest of the line.
        auto word = [&] {
            std::istringstream r(rest);
            std::string w;
            r >> w;
            return w;
        }();
        Step s;
        if (head.empty() || head[0] == '#')
            continue;
        if (head == "gone") {
            s.kind = Step::Gone;
        } else if (head == ">" || head == "<") {
            const bool in = head == "<";
            if (word == "stall") {
                s.kind = Step::Stall;
                // A stall matches just the direction it was written for: "< stall" fails a read,
                // "> stall" fails a write.
                s.inDirection = in;
            } else if (word == "silent") {
                s.kind = Step::Silent;
            } else {
                s.kind = in ? Step::In : Step::Out;
                // For zlp the bytes stay empty, and Submit treats that as a transfer of length 0.
                if (word != "zlp")
                    s.bytes = Hex(rest);
            }
        } else if (head == "!") {
            // An event goes to its own queue and adds no step, so its place among the other lines
            // has no effect.
            chat.events.push_back(Hex(rest));
            continue;
        } else if (head == "ctrl>" || head == "ctrl<") {
            s.kind = head == "ctrl>" ? Step::CtrlOut : Step::CtrlIn;
            s.bytes = Hex(rest);
        } else {
            // A line with an unknown head adds no step, so a mistyped head shows up later as a
            // mismatch or a missing answer.
            continue;
        }
        chat.steps.push_back(std::move(s));
    }
    return chat;
}

// A file that cannot be opened gives an empty chat, and the first bulk or control transfer is then
// reported as coming after the chat ended.
inline Chat ChatFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(LW_TEST_DATA_DIR) / name);
    return ParseChat(in);
}

inline Chat ChatText(const std::string& text) {
    std::istringstream in(text);
    return ParseChat(in);
}

// Descriptors of a device with one interface and bulk in 0x81, bulk out 0x02,
// interrupt in 0x83.
struct DeviceShape {
    std::uint16_t vendorId = 0x0C2D;
    std::uint16_t productId = 0x0436;
    // The still image class with PTP, by which a device is recognised whatever its vendor.
    std::uint8_t interfaceClass = 6, subclass = 1, protocol = 1;
    std::uint16_t packet = 512;
    std::string serial = "SIM0042";
    // The device node is named after devnum and the sysfs path after port, so devices present
    // together need different values for both.
    int devnum = 5;
    std::string port = "1-1";
    bool claimed = false;  // another program holds the interface
};

// Joins the descriptors in the order a device returns them, as one hex string for umockdev.
// Numbers of 16 bits go low byte first: vendor 0x0C2D becomes 2d 0c.
inline std::string Descriptors(const DeviceShape& d) {
    auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
    auto hi = [](unsigned v) { return static_cast<std::uint8_t>(v >> 8); };
    // The device descriptor, 18 bytes (0x12): USB 2.00, class left to the interface, 64-byte
    // control packets, the two ids, release 1.00, string indexes 1 to 3 and one configuration.
    Bytes b = {0x12,
               0x01,
               0x00,
               0x02,
               0,
               0,
               0,
               0x40,
               lo(d.vendorId),
               hi(d.vendorId),
               lo(d.productId),
               hi(d.productId),
               0x00,
               0x01,
               1,
               2,
               3,
               1};
    // 39 is the total length of what follows the device descriptor: 9 for this, 9 for the
    // interface and 3 times 7 for the endpoints. It must change with them, as must the endpoint
    // count of 3 in the interface descriptor.
    const Bytes config = {0x09, 0x02, 39, 0, 1, 1, 0, 0xC0, 0xFA};
    const Bytes itf = {0x09, 0x04, 0, 0, 3, d.interfaceClass, d.subclass, d.protocol, 0};
    // In each endpoint the third byte is the address, with 0x80 set for the in direction, and the
    // fourth the transfer type, 2 for bulk and 3 for interrupt.
    const Bytes eps = {0x07, 0x05, 0x81, 0x02, lo(d.packet), hi(d.packet), 0,
                       0x07, 0x05, 0x02, 0x02, lo(d.packet), hi(d.packet), 0,
                       0x07, 0x05, 0x83, 0x03, 0x40,         0x00,         0x08};
    for (const Bytes* part : {&config, &itf, &eps})
        b.insert(b.end(), part->begin(), part->end());
    return ToHex(b.data(), b.size());
}

// Each device added has an ioctl handler that plays the kernel's usbfs side. Submitted URBs are
// answered from the chat and wait in the Device until libusb reaps them; a test then asks what
// went wrong and what was left over.
class Testbed {
public:
    Testbed() : bed_(umockdev_testbed_new()) {}
    ~Testbed() {
        for (auto* h : handlers_)
            g_object_unref(h);
        g_object_unref(bed_);
    }
    // The GObject pointers are released in the destructor, so a copy would release them twice.
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // Adds a device answering from chat; returns its sysfs path.
    std::string Add(const DeviceShape& d, Chat chat = {}) {
        char node[64];
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", d.devnum);
        // The signal handler below gets this plain pointer. devices_ owns the object and never
        // drops it before the testbed ends, so the pointer stays valid even after Remove.
        auto* device = new Device;
        device->chat = std::move(chat);
        device->claimed = d.claimed;
        devices_.emplace_back(device);
        UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
        g_signal_connect_after(handler, "handle-ioctl", G_CALLBACK(&Testbed::OnIoctl), device);
        handlers_.push_back(handler);
        // The handler is attached before the device appears, so the first open of the node already
        // finds it.
        umockdev_testbed_attach_ioctl(bed_, node, handler, nullptr);
        // umockdev's text format: P is the sysfs path, N the node without /dev/, E a udev
        // property, A a text attribute and H a binary one in hex. For /dev/bus/usb/001/010, node +
        // 5 is bus/usb/001/010 and node + 17 is 010. The doubled backslash puts an escaped newline
        // into the attribute value. An empty serial leaves the attribute out.
        std::string description =
            "P: /devices/pci0000:00/0000:00:14.0/usb1/" + d.port + "\n" + "N: " + (node + 5) +
            "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\n" +
            "E: DEVNUM=" + std::string(node + 17) + "\nE: DEVNAME=" + node + "\n" +
            "A: busnum=1\\n\nA: devnum=" + std::to_string(d.devnum) + "\\n\n" +
            "A: bConfigurationValue=1\\n\nA: speed=480\\n\n" +
            (d.serial.empty() ? "" : "A: serial=" + d.serial + "\\n\n") +
            "H: descriptors=" + Descriptors(d) + "\n";
        GError* error = nullptr;
        umockdev_testbed_add_from_string(bed_, description.c_str(), &error);
        if (error) {
            // The error is kept and not raised here, so it reaches the test through Mismatches.
            failures_.push_back(error->message);
            g_error_free(error);
        }
        return "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + d.port;
    }

    // The event is sent while the sysfs entry still exists, because umockdev needs the device to
    // announce it. The Device record with its chat and mismatches remains for later questions.
    void Remove(const std::string& sysfsPath) {
        umockdev_testbed_uevent(bed_, sysfsPath.c_str(), "remove");
        umockdev_testbed_remove_device(bed_, sysfsPath.c_str());
    }
    // Kept apart from Add, so a test can have a device present on the bus without a hot-plug
    // event.
    void Announce(const std::string& sysfsPath) {
        umockdev_testbed_uevent(bed_, sysfsPath.c_str(), "add");
    }

    // What the devices saw that their chat did not expect, and what is left of it.
    std::vector<std::string> Mismatches() const {
        std::vector<std::string> out = failures_;
        for (const auto& d : devices_) {
            std::lock_guard lock(d->lock);
            out.insert(out.end(), d->mismatches.begin(), d->mismatches.end());
        }
        return out;
    }
    std::size_t DeviceCount() const { return devices_.size(); }
    // Counts the steps not yet used up. An In step sent in part still counts as left. An index
    // that was never added throws out_of_range.
    std::size_t StepsLeft(std::size_t device = 0) const {
        std::lock_guard lock(devices_.at(device)->lock);
        return devices_[device]->chat.steps.size() - devices_[device]->next;
    }
    std::vector<unsigned> ClearedHalts(std::size_t device = 0) const {
        std::lock_guard lock(devices_.at(device)->lock);
        return devices_[device]->clearedHalts;
    }

private:
    struct Device {
        // Guards the fields below, which the ioctl handler changes while a test may be reading
        // them. It is mutable so that const queries can lock it.
        mutable std::recursive_mutex lock;
        Chat chat;
        std::size_t next = 0;
        bool gone = false;
        bool claimed = false;
        // libusb splits a long bulk-in transfer into several URBs; after a
        // short packet the rest of them get nothing, as from a real device.
        bool transferOpen = false;
        // Nonzero just while a step is spread over several URBs; it returns to 0 when the step is
        // used up.
        std::size_t sent = 0;                    // of the current bulk-in step
        // An URB is in flying or in done, not in both, and the list it is in owns one reference to
        // it. REAPURB gives up that reference, and the destructor drops those never reaped.
        std::vector<UMockdevIoctlData*> flying;  // waiting for an answer
        std::deque<UMockdevIoctlData*> done;     // answered, to be reaped
        std::vector<std::string> mismatches;
        std::vector<unsigned> clearedHalts;

        ~Device() {
            for (auto* u : flying)
                umockdev_ioctl_data_unref(u);
            for (auto* u : done)
                umockdev_ioctl_data_unref(u);
        }
        // Null once the chat is used up, which Submit reports as a mismatch.
        const Step* Current() const {
            return next < chat.steps.size() ? &chat.steps[next] : nullptr;
        }
    };

    // Writes the result into the URB and queues it; the host sees it when it reaps. status is 0 or
    // a negative errno, as the kernel gives it. An URB that was waiting must be taken out of
    // flying by the caller first.
    static void Finish(Device* d, UMockdevIoctlData* u, int status, int actual) {
        auto* urb = reinterpret_cast<usbdevfs_urb*>(u->data);
        urb->status = status;
        urb->actual_length = actual;
        d->done.push_back(u);
    }

    // Answers one submitted URB from the chat, or leaves it waiting.
    static void Submit(Device* d, UMockdevIoctlData* u) {
        auto* urb = reinterpret_cast<usbdevfs_urb*>(u->data);
        auto* buffer = static_cast<std::uint8_t*>(urb->buffer);  // one address space
        const bool in = (urb->endpoint & 0x80) != 0;
        if (d->gone) {
            Finish(d, u, -ENODEV, 0);
            return;
        }
        if (urb->type == USBDEVFS_URB_TYPE_INTERRUPT) {
            // With no event queued the read stays pending, as on an idle endpoint, until libusb
            // discards it.
            if (d->chat.events.empty()) {
                d->flying.push_back(u);
                return;
            }
            Bytes e = d->chat.events.front();
            d->chat.events.pop_front();
            // An event longer than the buffer is cut, and the rest is lost because the event has
            // already left the queue.
            const int n = std::min<int>(static_cast<int>(e.size()), urb->buffer_length);
            std::memcpy(buffer, e.data(), static_cast<std::size_t>(n));
            Finish(d, u, 0, n);
            return;
        }
        if (in && urb->type == USBDEVFS_URB_TYPE_BULK) {
            const bool continuation = (urb->flags & USBDEVFS_URB_BULK_CONTINUATION) != 0;
            // Say libusb splits a read into two URBs of 16384 bytes and the device sends 100. The
            // first finishes short, so the second must get nothing; answering it would wrongly use
            // up the next step.
            if (continuation && !d->transferOpen) {
                d->flying.push_back(u);  // until libusb discards it
                return;
            }
            d->transferOpen = false;
        }
        const Step* s = d->Current();
        // The step is not advanced, so the next URB is held against the same step and StepsLeft
        // stays above zero. The host sees a protocol error.
        auto mismatch = [&](const std::string& what) {
            d->mismatches.push_back(what + " at step " + std::to_string(d->next));
            Finish(d, u, -EPROTO, 0);
        };
        if (!s)
            return mismatch("a URB after the chat ended");
        // Takes effect when the next bulk or control URB reaches this step. From then on the other
        // ioctls report ENODEV as well.
        if (s->kind == Step::Gone) {
            d->gone = true;
            ++d->next;
            Finish(d, u, -ENODEV, 0);
            return;
        }
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            if (s->kind != Step::CtrlOut && s->kind != Step::CtrlIn)
                return mismatch("control request " + ToHex(buffer, 8));
            const std::size_t setup = 8;
            // For a request that sends data, setup and data must match the chat byte for byte. The
            // length reported back leaves out the 8 setup bytes, as usbfs does.
            if (s->kind == Step::CtrlOut) {
                const std::size_t n = static_cast<std::size_t>(urb->buffer_length);
                if (n != s->bytes.size() || std::memcmp(buffer, s->bytes.data(), n) != 0)
                    return mismatch("control request " + ToHex(buffer, n));
                ++d->next;
                Finish(d, u, 0, static_cast<int>(n - setup));
                return;
            }
            if (std::memcmp(buffer, s->bytes.data(), setup) != 0)
                return mismatch("control request " + ToHex(buffer, 8));
            // Just the setup packet was compared, since the rest of the buffer is room for the
            // answer. The answer is cut to that room: 4 answer bytes in a buffer of 8 + 64 report
            // a length of 4. A ctrl< step must hold at least its 8 setup bytes for these
            // subtractions to work.
            const std::size_t answer =
                std::min<std::size_t>(s->bytes.size() - setup, urb->buffer_length - setup);
            std::memcpy(buffer + setup, s->bytes.data() + setup, answer);
            ++d->next;
            Finish(d, u, 0, static_cast<int>(answer));
            return;
        }
        if (s->kind == Step::Stall && s->inDirection == in) {
            ++d->next;
            // EPIPE is how usbfs reports a stalled endpoint. The stall is used up by one URB, so
            // the chat can go on after the host clears the halt.
            Finish(d, u, -EPIPE, 0);
            return;
        }
        if (in && s->kind == Step::Silent) {
            d->flying.push_back(u);  // until libusb gives up on it
            // The step counts as used once the read is waiting, so after the timeout the host
            // meets the step that follows.
            ++d->next;
            return;
        }
        if (in && s->kind == Step::In) {
            // A container longer than the URB goes on in the next one.
            const std::size_t room = static_cast<std::size_t>(urb->buffer_length);
            // A step of 1000 bytes read with 512-byte URBs gives 512 and keeps the transfer open,
            // then gives 488, which is short, closes the transfer and moves to the next step.
            const std::size_t n = std::min(room, s->bytes.size() - d->sent);
            std::memcpy(buffer, s->bytes.data() + d->sent, n);
            d->sent += n;
            // A completely filled URB does not end a transfer. If the step ends exactly there, a
            // continuation URB goes on to the next step, which is where the chat needs a
            // zero-length packet.
            d->transferOpen = n > 0 && n == room;
            if (d->sent == s->bytes.size()) {
                d->sent = 0;
                ++d->next;
            }
            Finish(d, u, 0, static_cast<int>(n));
            return;
        }
        if (!in && s->kind == Step::Out) {
            const std::size_t n = static_cast<std::size_t>(urb->buffer_length);
            // One step must equal one whole URB, so a write that libusb splits needs a step for
            // each piece. The test on n keeps memcmp away from empty buffers.
            if (n != s->bytes.size() || (n && std::memcmp(buffer, s->bytes.data(), n) != 0))
                return mismatch("bulk out " + ToHex(buffer, n));
            ++d->next;
            Finish(d, u, 0, static_cast<int>(n));
            return;
        }
        if (in) {
            // The read is left pending and not failed, so a host that sends next can still match
            // the current step; the wrong order is recorded all the same.
            d->flying.push_back(u);  // the host reads before the chat says the device sends
            d->mismatches.push_back("a bulk-in read where the chat has the host send, at step " +
                                    std::to_string(d->next));
            return;
        }
        // What reaches this point is a host write where the chat expects something else, such as
        // an answer or a control request.
        mismatch("bulk out " + ToHex(buffer, static_cast<std::size_t>(urb->buffer_length)));
    }

    // Runs for each ioctl on the device's node, under the device's lock. TRUE means that the
    // request was completed here, FALSE leaves it to umockdev. Completion takes the return value
    // and then the errno.
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, Device* d) {
        std::lock_guard lock(d->lock);
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        switch (request) {
            case USBDEVFS_GET_CAPABILITIES: {
                UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, 4, nullptr);
                // Submit relies on these: with BULK_CONTINUATION libusb marks the later URBs of a
                // split read, and REAP_AFTER_DISCONNECT lets it collect finished URBs after the
                // device is gone.
                const std::uint32_t v =
                    USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                    USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
                std::memcpy(caps->data, &v, 4);
                umockdev_ioctl_data_unref(caps);
                umockdev_ioctl_client_complete(client, 0, 0);
                return TRUE;
            }
            case USBDEVFS_CLEAR_HALT: {
                unsigned ep = 0;
                UMockdevIoctlData* value = umockdev_ioctl_data_resolve(arg, 0, sizeof ep, nullptr);
                std::memcpy(&ep, value->data, sizeof ep);
                umockdev_ioctl_data_unref(value);
                // Recorded even for a device that is gone, so a test can see which endpoints the
                // host tried to clear, in order.
                d->clearedHalts.push_back(ep);
                umockdev_ioctl_client_complete(client, d->gone ? -1 : 0, d->gone ? ENODEV : 0);
                return TRUE;
            }
            case USBDEVFS_GETDRIVER:  // no kernel driver on the interface
                // ENODATA is usbfs's way to say that no driver is bound to the interface, so
                // libusb has nothing to detach.
                umockdev_ioctl_client_complete(client, -1, d->gone ? ENODEV : ENODATA);
                return TRUE;
            case USBDEVFS_DISCONNECT_CLAIM:
            case USBDEVFS_CLAIMINTERFACE:
                // Either way of claiming meets the same refusal, as when another process has
                // claimed the interface. Otherwise the claim succeeds like the plain requests
                // below.
                if (d->claimed) {
                    umockdev_ioctl_client_complete(client, -1, EBUSY);
                    return TRUE;
                }
                [[fallthrough]];
            case USBDEVFS_RELEASEINTERFACE:
            case USBDEVFS_RESET:
            case USBDEVFS_RESETEP:
            case USBDEVFS_SETINTERFACE:
                umockdev_ioctl_client_complete(client, d->gone ? -1 : 0, d->gone ? ENODEV : 0);
                return TRUE;
            case USBDEVFS_SUBMITURB: {
                if (d->gone) {
                    umockdev_ioctl_client_complete(client, -1, ENODEV);
                    return TRUE;
                }
                UMockdevIoctlData* u =
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
                auto* urb = reinterpret_cast<usbdevfs_urb*>(u->data);
                // Resolves the data buffer through the URB's own pointer field, so that Submit can
                // read and write it through urb->buffer. The extra reference is dropped at once
                // because u keeps the buffer for as long as it lives.
                umockdev_ioctl_data_unref(umockdev_ioctl_data_resolve(
                    u, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                    static_cast<gsize>(std::max(urb->buffer_length, 0)), nullptr));
                Submit(d, u);
                // Submitting succeeds even when the URB did not match the chat; its outcome
                // travels in the URB's status and is seen on reaping.
                umockdev_ioctl_client_complete(client, 0, 0);
                return TRUE;
            }
            case USBDEVFS_REAPURB:
            case USBDEVFS_REAPURBNDELAY: {
                if (d->done.empty()) {
                    // EAGAIN says that nothing is ready yet. ENODEV is given just when the device
                    // is gone and no URB is waiting, so the host does not stop reaping while it
                    // still has URBs out.
                    const bool none = d->gone && d->flying.empty();
                    umockdev_ioctl_client_complete(client, -1, none ? ENODEV : EAGAIN);
                    return TRUE;
                }
                UMockdevIoctlData* u = d->done.front();
                d->done.pop_front();
                UMockdevIoctlData* slot =
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
                // usbfs returns the address of the URB that finished, by which libusb finds its
                // transfer again. URBs come back in the order they were answered.
                umockdev_ioctl_data_set_ptr(slot, 0, u);
                umockdev_ioctl_data_unref(slot);
                umockdev_ioctl_data_unref(u);
                umockdev_ioctl_client_complete(client, 0, 0);
                return TRUE;
            }
            case USBDEVFS_DISCARDURB: {
                void* address = nullptr;
                std::memcpy(&address, arg->data, sizeof address);
                for (auto it = d->flying.begin(); it != d->flying.end(); ++it) {
                    // The host names the URB by its address in the client, so that is what is
                    // compared, not the address of the copy held here.
                    if ((*it)->client_addr != reinterpret_cast<gulong>(address))
                        continue;
                    UMockdevIoctlData* u = *it;
                    d->flying.erase(it);
                    // ENOENT is the status of a cancelled URB. It still has to be reaped, so it
                    // moves to done and is not dropped.
                    Finish(d, u, -ENOENT, 0);
                    umockdev_ioctl_client_complete(client, 0, 0);
                    return TRUE;
                }
                // The URB is not waiting: it was already answered or never submitted. The kernel
                // gives EINVAL for this too, and libusb then reaps the finished URB as usual.
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            default:
                return FALSE;
        }
    }

    UMockdevTestbed* bed_;
    std::vector<UMockdevIoctlBase*> handlers_;
    // Held by pointer so that a Device stays at its address when the vector grows; the signal
    // handlers keep that address.
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::string> failures_;
};

}  // namespace usbtest
