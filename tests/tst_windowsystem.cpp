// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/WindowSystem.h"

#include <QtTest>

#include <cstdint>

using namespace WindowSystem::detail;

namespace {

// One message in the Wayland wire format.
QByteArray message(std::uint32_t object, std::uint32_t opcode, const QByteArray& body)
{
    QByteArray wire;
    // The second word holds the message size in its upper 16 bits, the 8 header bytes included,
    // and the opcode in its lower 16. A body of one word with opcode 1 gives 12 << 16 | 1. Both
    // words are in the machine's byte order, as Wayland sends them.
    const std::uint32_t header[2] = {object, std::uint32_t(8 + body.size()) << 16 | opcode};
    wire.append(reinterpret_cast<const char*>(header), sizeof header);
    return wire + body;
}

QByteArray word(std::uint32_t value)
{
    // The constructor copies the bytes, so the result does not depend on the parameter's lifetime.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// wl_registry.global(name, interface, version)
QByteArray global(std::uint32_t registry, const QByteArray& interface)
{
    QByteArray text = interface + '\0';
    // Taken before the padding is added: the length counts the closing NUL but not the fill bytes.
    // "wl_shm" has length 7 and takes up 8 bytes.
    const auto length = std::uint32_t(text.size());
    // The outer % 4 turns a fill of 4 into 0. "xdg_wm_base" is 12 bytes with its NUL and gets
    // none.
    text.append(QByteArray((4 - text.size() % 4) % 4, '\0'));
    // Name 7 and version 1 are the same for all globals built here, since the tests compare
    // interface names alone.
    return message(registry, 0, word(7) + word(length) + text + word(1));
}

std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& item : list)
        result.push_back(item.toStdString());
    return result;
}

} // namespace

// Tests the functions of WindowSystem::detail on made-up input. Wire bytes, environment, Qt
// version and frame ownership all go in as arguments, so neither a compositor nor a display is
// needed.
class TestWindowSystem : public QObject {
    Q_OBJECT

private slots:
    void registryGlobals_data();
    void registryGlobals();
    void compositorSocket_data();
    void compositorSocket();
    void leanBufferSetting_data();
    void leanBufferSetting();
};

void TestWindowSystem::registryGlobals_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("globals");

    // Object 2 plays the registry throughout, matching the id that registryGlobals() passes in.
    const QByteArray two = global(2, "wl_compositor") + global(2, "zxdg_decoration_manager_v1");
    QTest::newRow("two globals") << two << QStringList{"wl_compositor", "zxdg_decoration_manager_v1"};
    QTest::newRow("name a multiple of four") << global(2, "xdg_wm_base") << QStringList{"xdg_wm_base"};
    // An event counts only if it comes from the registry: object 9 sends a well-formed global
    // here, and its "wl_seat" must not appear.
    QTest::newRow("other objects' events skipped")
        << message(1, 1, word(3)) + global(9, "wl_seat") + global(2, "wl_shm") + message(3, 0, word(42))
        << QStringList{"wl_shm"};
    // Opcode 1 on the registry is not a global, yet reading must go on to the message behind it.
    QTest::newRow("registry's other event") << message(2, 1, word(7)) + global(2, "wl_shm") << QStringList{"wl_shm"};
    // The cut removes the second message's version word. Its header then promises more bytes than
    // remain, so it is dropped while the first one still counts.
    QTest::newRow("last message cut off") << two.left(two.size() - 4) << QStringList{"wl_compositor"};
    // left(4) keeps the object id, and the word after it claims a size of 4, less than the 8-byte
    // header. No next message can be located from that, so "wl_shm" behind it is not reported.
    QTest::newRow("size below the header")
        << message(2, 0, {}).left(4) + word(4 << 16) + global(2, "wl_shm") << QStringList{};
    QTest::newRow("string longer than its message")
        << message(2, 0, word(7) + word(99) + "wl_shm\0\0" + word(1)) << QStringList{};
    // A length of 0 means no string at all. It yields no name, but the message's size is sound and
    // reading continues.
    QTest::newRow("null string") << message(2, 0, word(7) + word(0) + word(1)) + global(2, "wl_shm")
                                 << QStringList{"wl_shm"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
}

void TestWindowSystem::registryGlobals()
{
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, globals);
    // The size is passed explicitly because the bytes contain NULs, at which a plain C string
    // would end.
    QCOMPARE(RegistryGlobals(std::string_view(wire.constData(), std::size_t(wire.size())), 2), strings(globals));
}

void TestWindowSystem::compositorSocket_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("socket");

    const QString runtime = "XDG_RUNTIME_DIR=/run/user/1000";
    // clang-format off
    QTest::newRow("named display") << QStringList{runtime, "WAYLAND_DISPLAY=wayland-1"} << "/run/user/1000/wayland-1";
    QTest::newRow("default display") << QStringList{runtime} << "/run/user/1000/wayland-0";
    // An absolute path is taken as it stands and needs no XDG_RUNTIME_DIR.
    QTest::newRow("display as a path") << QStringList{"WAYLAND_DISPLAY=/tmp/w/sock"} << "/tmp/w/sock";
    QTest::newRow("no runtime folder") << QStringList{"WAYLAND_DISPLAY=wayland-1"} << "";
    QTest::newRow("connection handed over") << QStringList{runtime, "WAYLAND_SOCKET=5"} << "";
    QTest::newRow("X11 chosen") << QStringList{runtime, "QT_QPA_PLATFORM=xcb"} << "";
    QTest::newRow("Wayland chosen") << QStringList{runtime, "QT_QPA_PLATFORM=wayland"} << "/run/user/1000/wayland-0";
    QTest::newRow("Wayland with EGL chosen") << QStringList{runtime, "QT_QPA_PLATFORM=wayland-egl"} << "/run/user/1000/wayland-0";
    // clang-format on
}

void TestWindowSystem::compositorSocket()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, socket);
    const auto entries = strings(environment);
    QCOMPARE(CompositorSocket(Environment(entries.begin(), entries.end())), socket.toStdString());
}

void TestWindowSystem::leanBufferSetting_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("qtVersion");
    QTest::addColumn<bool>("compositorDrawsFrames");
    // True in the rows where Qt is older than 6.5, the compositor draws the frames and the
    // environment has not already settled the matter.
    QTest::addColumn<bool>("set"); // QT_WAYLAND_DISABLE_WINDOWDECORATION=1

    const QStringList session{"XDG_RUNTIME_DIR=/run/user/1000", "WAYLAND_DISPLAY=wayland-0"};
    // clang-format off
    QTest::newRow("Qt 6.4, compositor's frames") << session << "6.4.2" << true << true;
    // Without the compositor's frames, turning off Qt's decoration would leave the window with no
    // frame.
    QTest::newRow("Qt 6.4, Qt's own frames") << session << "6.4.2" << false << false;
    QTest::newRow("Qt 6.2") << session << "6.2.4" << true << true;
    QTest::newRow("Qt 6.5") << session << "6.5.0" << true << false;
    QTest::newRow("Qt 6.8") << session << "6.8.2" << true << false;
    // The major number has to be compared first: judged by its minor number 0 alone, 7.0 would
    // pass for older than 6.5.
    QTest::newRow("Qt 7") << session << "7.0.0" << true << false;
    QTest::newRow("version unreadable") << session << "six" << true << false;
    QTest::newRow("Wayland chosen") << session + QStringList{"QT_QPA_PLATFORM=wayland"} << "6.4.2" << true << true;
    // Unlike in compositorSocket_data(), "wayland" and "wayland-egl" differ here: naming the EGL
    // variant is a choice of its own and is left alone.
    QTest::newRow("Wayland with EGL chosen") << session + QStringList{"QT_QPA_PLATFORM=wayland-egl"} << "6.4.2" << true << false;
    QTest::newRow("X11 chosen") << session + QStringList{"QT_QPA_PLATFORM=xcb"} << "6.4.2" << true << false;
    QTest::newRow("empty platform") << session + QStringList{"QT_QPA_PLATFORM="} << "6.4.2" << true << true;
    QTest::newRow("buffer integration chosen") << session + QStringList{"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl"} << "6.4.2" << true << false;
    // The variable's presence counts, not its value: even a 0 set by the user is not replaced.
    QTest::newRow("decoration chosen") << session + QStringList{"QT_WAYLAND_DISABLE_WINDOWDECORATION=0"} << "6.4.2" << true << false;
    QTest::newRow("shell chosen") << session + QStringList{"QT_WAYLAND_SHELL_INTEGRATION=xdg-shell"} << "6.4.2" << true << false;
    // clang-format on
}

void TestWindowSystem::leanBufferSetting()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, qtVersion);
    QFETCH(bool, compositorDrawsFrames);
    QFETCH(bool, set);
    const auto entries = strings(environment);
    const auto setting =
        LeanBufferSetting(Environment(entries.begin(), entries.end()), qtVersion.toStdString(), compositorDrawsFrames);
    QCOMPARE(setting.has_value(), set);
    // QCOMPARE leaves the function on a mismatch, so `setting` is known to hold a value when it is
    // dereferenced here.
    if (set)
        QCOMPARE(*setting, std::make_pair(std::string("QT_WAYLAND_DISABLE_WINDOWDECORATION"), std::string("1")));
}

QTEST_GUILESS_MAIN(TestWindowSystem)
#include "tst_windowsystem.moc"
