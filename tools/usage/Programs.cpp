// The command lines of the five programs: what --help prints and what their manual pages say.

#include "ProgramUsage.h"

namespace portvue::usage {

namespace {

// Functions, not constants: the descriptions may be asked for while other files' constants are made.
Option helpOption() {
    // Gives the option two names, the one-letter h and the long help. The empty braces between the
    // names and the text leave the value name empty, as for configure and hostile below, which the
    // synopses show without a value. Each call builds a fresh Option for the table that asks for
    // it.
    return {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("Show this help and exit.")};
}
// Only a long name is given, so there is no one-letter form as help has. All five tables put this
// option last, straight after helpOption().
Option versionOption() {
    // The empty braces again leave the value name empty. The text is shared word for word by every
    // program, so changing it here changes all five help pages at once.
    return {{QStringLiteral("version")}, {}, QStringLiteral("Show the version and exit.")};
}

// Only the portvue and portvue-relay environment lists use this entry. The simulator and vvd list
// other variables, and the player lists only XDG_CONFIG_HOME.
Entry netInterfacesVariable() {
    // An Entry is two strings: the name, then its text. The text treats an unset and an empty
    // variable alike, so if the reading side ever tells them apart, this sentence has to change
    // with it.
    return {QStringLiteral("PORTVUE_NET_INTERFACES"),
            QStringLiteral(
                "Comma-separated interface names (for example eth1 or lo). Discovery broadcasts, "
                "multicast DNS queries and the gateway search are sent on these interfaces only. Unset "
                "or empty: on every interface.")};
}
// Only portvue's environment list uses this, as its last entry.
Entry loggingVariable() {
    // The rule portvue.*=true is the same one the last portvue example sets on its command line.
    // There it sits in single quotes so that the shell does not expand the asterisk.
    return {QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("portvue.*=true switches on the program's log on standard error (it never shows "
                           "passwords).")};
}
// Used by portvue and the player, the two programs whose files lists also contain settingsFile(),
// the file that lives in that folder.
Entry configHomeVariable() {
    // The default named here, ~/.config, matches the start of settingsFile()'s path, so the two
    // strings must change together.
    return {QStringLiteral("XDG_CONFIG_HOME"),
            QStringLiteral("Where the settings folder portvue is (default ~/.config).")};
}
// Built as an Entry like the variables, but it goes into files lists. Both programs that list it
// put it first there.
Entry settingsFile() {
    // The path is spelled with ~/.config rather than $XDG_CONFIG_HOME, so it shows the default
    // location. The registry.reg.broken-TIME file in portvue's list uses the same name with a
    // suffix in the same folder.
    return {
        QStringLiteral("~/.config/portvue/registry.reg"),
        QStringLiteral("The settings, in the format of a Windows regedit export (UTF-16 with byte-order "
                       "mark), so that they move to and from a Windows installation; readable only by its "
                       "user.")};
}

}  // namespace

// Returns the one table for the tray program. Every call after the first returns a reference to
// the same object, so callers may keep its address, as allPrograms() does.
const ProgramUsage& portvueUsage() {
    // The function-local static is built on the first call, and only once even if threads call at
    // the same time. Designated initializers must follow the declaration order of ProgramUsage's
    // members. Members left out, here commands and sections, keep their defaults. Within one
    // paragraph, adjacent literals are joined by the compiler before QStringLiteral sees them, so
    // the source line breaks add nothing. That is why each piece ends with a space where two words
    // meet, as in "the " then "player".
    static const ProgramUsage u{
        .name = QStringLiteral("portvue"),
        .summary = QStringLiteral("door intercom video in the notification area"),
        .synopsis = {QStringLiteral("[--configure]"), QStringLiteral("--help | --version")},
        .description = {QStringLiteral(
                            "Portvue sits in the notification area of the desktop beside a door intercom "
                            "installation. When somebody rings at a door it pops up that door's live camera "
                            "picture, lets the user open the door, switch the light and save a picture, and "
                            "records what the cameras see. A surveillance window shows up to 16 cameras; "
                            "the "
                            "player (portvue-player) browses, plays and exports the recordings."),
                        QStringLiteral(
                            "Door stations, cameras and video servers are found on the local network by UDP "
                            "broadcast and multicast DNS, or through a relay server (portvue-relay) where "
                            "the "
                            "devices are in another network. Everything is set up in the configuration "
                            "dialog "
                            "(Configure in the tray menu)."),
                        QStringLiteral("The first start asks for the language and offers to start Portvue "
                                       "with the desktop "
                                       "session. One Portvue runs per login session: starting it again "
                                       "brings the running "
                                       "one forward. Close it from the tray menu or with SIGTERM; either "
                                       "way it saves its "
                                       "window positions and finishes its recordings before it exits."),
                        QStringLiteral("Qt's own options (for example -platform NAME or -style NAME) are "
                                       "taken as well.")},
        .options = {{{QStringLiteral("configure")},
                     {},
                     QStringLiteral(
                         "Open the configuration dialog right after the start, as Configure in the tray "
                         "menu does (for desktops without a notification area).")},
                    helpOption(),
                    versionOption()},
        .exitStatus =
            {{QStringLiteral("0"),
              QStringLiteral("Closed by the user, SIGTERM or the end of the session; also when Portvue was "
                             "running already (it was brought forward) or a first-start question was "
                             "cancelled.")},
             {QStringLiteral("1"),
              QStringLiteral("The settings were written by a newer version of Portvue; they were left "
                             "untouched.")},
             {QStringLiteral("2"), QStringLiteral("The command line was not understood.")}},
        .environment = {configHomeVariable(),
                        {QStringLiteral("XDG_RUNTIME_DIR"),
                         QStringLiteral(
                             "Where the lock file that keeps Portvue to one per session is (without "
                             "it, /tmp).")},
                        netInterfacesVariable(),
                        loggingVariable()},
        .files =
            {settingsFile(),
             {QStringLiteral("~/.config/portvue/registry.reg.broken-TIME"),
              QStringLiteral("A damaged settings file, set aside at the start (never overwritten).")},
             {QStringLiteral("~/.config/autostart/portvue.desktop"),
              QStringLiteral("Starts Portvue with the session of this user; written when the user agrees at "
                             "the first start.")},
             {QStringLiteral("/etc/xdg/autostart/portvue.desktop"),
              QStringLiteral("Starts Portvue for every user; Portvue then does not ask.")},
             {QStringLiteral("$XDG_RUNTIME_DIR/portvue.lock"),
              QStringLiteral("Held while Portvue runs; a second start knocks at portvue.lock.knock beside "
                             "it.")}},
        .examples = {{QStringLiteral("portvue"), QStringLiteral("Start Portvue in the notification area.")},
                     {QStringLiteral("portvue --configure"),
                      QStringLiteral("Start it and open the configuration dialog at once.")},
                     {QStringLiteral("PORTVUE_NET_INTERFACES=eth1 portvue"),
                      QStringLiteral("Look for devices on the network of eth1 only.")},
                     {QStringLiteral("QT_LOGGING_RULES='portvue.*=true' portvue"),
                      QStringLiteral("Watch every connection attempt to the cameras.")}},
        .seeAlso = {QStringLiteral("portvue-player(1)"), QStringLiteral("portvue-vvd(1)"),
                    QStringLiteral("portvue-relay(1)"), QStringLiteral("portvue-sim(1)")},
    };
    // Returns a reference, not a copy. The static lives until static objects are destroyed at
    // exit, so the reference stays valid for any caller that runs before then.
    return u;
}

// Table for the stand-alone player. Its --lang option takes a value, so its value name is
// de|en|fr|nl, the same list the first synopsis line shows. The list, the synopsis and the
// languages named in the option text must change together.
const ProgramUsage& playerUsage() {
    // FOLDER is a positional argument: it appears in the synopsis but has no Option entry, and the
    // second description paragraph says what happens without it. No status 1 is listed; a bad
    // command line and unreadable settings both map to 2.
    static const ProgramUsage u{
        .name = QStringLiteral("portvue-player"),
        .summary = QStringLiteral("browse, play and export Portvue recordings"),
        .synopsis = {QStringLiteral("[--lang de|en|fr|nl] [FOLDER]"), QStringLiteral("--help | --version")},
        .description = {QStringLiteral(
                            "Opens Portvue's player on its own, without the tray program: for a second "
                            "workstation "
                            "that only looks at recordings, say. On the left the camera and day folders "
                            "below "
                            "the picture folder, in the middle the pictures and recordings of a folder, on "
                            "the "
                            "right the viewer, which plays a recording at 1/8 to 8 times its speed, saves "
                            "the "
                            "frame on screen as a JPEG picture and exports the recording as AVI video."),
                        QStringLiteral("Without FOLDER the player opens the picture folder of Portvue's "
                                       "settings; without "
                                       "--lang it speaks the language of the settings.")},
        .options = {{{QStringLiteral("lang")},
                     QStringLiteral("de|en|fr|nl"),
                     QStringLiteral("The language of the player: German, English, French or Dutch.")},
                    helpOption(),
                    versionOption()},
        .exitStatus = {{QStringLiteral("0"), QStringLiteral("The player window was closed.")},
                       {QStringLiteral("2"),
                        QStringLiteral("The command line was not understood, or the settings could not be "
                                       "read.")}},
        .environment = {configHomeVariable()},
        .files = {settingsFile(),
                  {QStringLiteral("PICTURES/CAMERA/YEAR/MM - MONTH/DD - WEEKDAY/"),
                   QStringLiteral("Recordings (.vvd) and pictures (.jpg) of one camera and day below the "
                                  "picture folder.")}},
        .examples = {{QStringLiteral("portvue-player"),
                      QStringLiteral("Open the recordings of the picture folder of the settings.")},
                     {QStringLiteral("portvue-player --lang de /srv/portvue/Pictures"),
                      QStringLiteral("Open the recordings copied to another folder, in German.")}},
        .seeAlso = {QStringLiteral("portvue(1)"), QStringLiteral("portvue-vvd(1)")},
    };
    // As in portvueUsage(), this is a reference to the static built on the first call.
    return u;
}

// Table for the recording tool, the only table here that fills commands. Each command also has a
// synopsis line. The commands entries for export and record name only the command and FILE and
// leave their flags to the options list.
const ProgramUsage& vvdUsage() {
    // Each option serves one command, and its text starts with that command, export: or record:.
    // The defaults appear only in the text, in parentheses or after default:, for example 1 for
    // --seed, 16384 for --max-bytes and 0 for --pause-us. None of these options has the fourth
    // string that the relay and simulator port options carry.
    static const ProgramUsage u{
        .name = QStringLiteral("portvue-vvd"),
        .summary = QStringLiteral("inspect, verify, repair and export Portvue recordings"),
        .synopsis = {QStringLiteral("info FILE..."), QStringLiteral("verify FILE..."),
                     QStringLiteral("repair FILE"), QStringLiteral("frame FILE N OUT.jpg"),
                     QStringLiteral("extract FILE DIR"),
                     QStringLiteral("export FILE OUT.avi [--codec NAME] [--camera NAME]"),
                     QStringLiteral("codecs"),
                     QStringLiteral("record FILE [--frames N] [--seed S] [--max-bytes B] [--pause-us U] "
                                    "[--hostile] [--pictures WxH] [--fps N] [--start TIME]"),
                     QStringLiteral("--help | --version")},
        .description = {QStringLiteral(
                            "Portvue records what the cameras send into .vvd files: a small header and the "
                            "received JPEG pictures back to back, each with its time. portvue-vvd looks "
                            "into "
                            "such files from a terminal or a script, rescues damaged ones and turns them "
                            "into "
                            "pictures or AVI video."),
                        QStringLiteral(
                            "A recording still being written can be read; its repair then stays in memory. "
                            "Errors are one line on standard error: the file and what is wrong with it.")},
        .commands =
            {{QStringLiteral("info FILE..."),
              QStringLiteral("One JSON object per file and line: frames, interval, start, end, "
                             "size, whether it "
                             "needs a repair. Never changes a file.")},
             {QStringLiteral("verify FILE..."),
              QStringLiteral("Checks every record of every file; exit status 0 when all are sound, 1 "
                             "otherwise.")},
             {QStringLiteral("repair FILE"),
              QStringLiteral("Repairs the file as the player does when it opens it (an "
                             "interrupted recording "
                             "gets its end), then prints its info.")},
             {QStringLiteral("frame FILE N OUT.jpg"),
              QStringLiteral("Writes frame N (counted from 0) as a JPEG file, byte for byte as recorded.")},
             {QStringLiteral("extract FILE DIR"),
              QStringLiteral("Writes every frame as DIR/000000.jpg, DIR/000001.jpg and so on.")},
             {QStringLiteral("export FILE OUT.avi"),
              QStringLiteral("The recording as AVI video with time and camera name written into every "
                             "frame, as "
                             "the player exports it; a progress bar on a terminal. SIGINT (Ctrl-C) ends it "
                             "with a finished file holding the frames written so far.")},
             {QStringLiteral("codecs"),
              QStringLiteral("The installed encoders export can use: name, four-character code, "
                             "description.")},
             {QStringLiteral("record FILE"),
              QStringLiteral("Writes generated frames and prints the number and checksum of each once it is "
                             "complete; for crash and load tests. With --pictures the frames are moving "
                             "pictures to look at, with --fps they are stamped as a camera would stamp them, "
                             "written at once.")}},
        .options =
            {{{QStringLiteral("codec")},
              QStringLiteral("NAME"),
              QStringLiteral("export: the encoder, one of those codecs lists (default: the first).")},
             {{QStringLiteral("camera")},
              QStringLiteral("NAME"),
              QStringLiteral("export: the camera name written into the frames (default: taken from the "
                             "file name).")},
             {{QStringLiteral("frames")},
              QStringLiteral("N"),
              QStringLiteral("record: how many frames (default: until stopped).")},
             {{QStringLiteral("seed")}, QStringLiteral("S"), QStringLiteral("record: the random seed (1).")},
             {{QStringLiteral("max-bytes")},
              QStringLiteral("B"),
              QStringLiteral("record: the largest frame in bytes (16384).")},
             {{QStringLiteral("pause-us")},
              QStringLiteral("U"),
              QStringLiteral("record: microseconds between frames (0).")},
             {{QStringLiteral("hostile")},
              {},
              QStringLiteral("record: frames that contain fake record headers.")},
             {{QStringLiteral("pictures")},
              QStringLiteral("WxH"),
              QStringLiteral("record: JPEG pictures of this size (a drifting gradient, a sweeping bar, the "
                             "file's name and the time) instead of generated bytes.")},
             {{QStringLiteral("fps")},
              QStringLiteral("N"),
              QStringLiteral("record: stamp the frames N a second apart, without waiting between them.")},
             {{QStringLiteral("start")},
              QStringLiteral("TIME"),
              QStringLiteral("record: the time of the first frame, yyyy-mm-ddThh:mm:ss (default: now).")},
             helpOption(),
             versionOption()},
        .exitStatus = {{QStringLiteral("0"), QStringLiteral("Done; for verify: every file is sound.")},
                       {QStringLiteral("1"),
                        QStringLiteral(
                            "verify found a damaged file; export failed or was cancelled after the "
                            "AVI file was begun (it is finished and holds what was written).")},
                       {QStringLiteral("2"),
                        QStringLiteral("A file could not be read or written, or the command line was not "
                                       "understood.")}},
        .environment = {{QStringLiteral("QT_QPA_PLATFORM"),
                         QStringLiteral("export and codecs need no display; they use offscreen.")}},
        .files = {{QStringLiteral("YYYY-MM-DD_HH-MM-SS_CAMERA.vvd"),
                   QStringLiteral("How Portvue names a recording; export takes the camera name from it.")}},
        .examples = {{QStringLiteral("portvue-vvd verify ~/Pictures/Portvue/*/*/*/*/*.vvd"),
                      QStringLiteral("Check every recording below a picture folder.")},
                     {QStringLiteral(
                          "portvue-vvd export 2024-05-06_10-11-12_Entrance.vvd call.avi --codec mpeg4"),
                      QStringLiteral("Export a recording as MPEG-4 video.")},
                     {QStringLiteral("portvue-vvd frame 2024-05-06_10-11-12_Entrance.vvd 0 first.jpg"),
                      QStringLiteral("Save the first picture of a recording.")}},
        .seeAlso = {QStringLiteral("portvue(1)"), QStringLiteral("portvue-player(1)")},
    };
    return u;
}

// Table for the relay. Its single synopsis line, [OPTION]..., leaves every option name to the
// options list.
const ProgramUsage& relayUsage() {
    // Every value option but --udp carries a fourth string that repeats the default shown in its
    // text, for example 8255 for --port and 4000 for --search-interval. The --udp defaults are
    // several values and appear only in its text. Because text and fourth string are written
    // separately, changing a default means changing both, and also the port list and TCP 8255 in
    // the NETWORK section below.
    static const ProgramUsage u{
        .name = QStringLiteral("portvue-relay"),
        .summary =
            QStringLiteral("forward a door installation's discovery and event datagrams to Portvue over TCP"),
        .synopsis = {QStringLiteral("[OPTION]...")},
        .description = {QStringLiteral(
                            "Sites whose workstations are in another network than the door stations and "
                            "cameras "
                            "run portvue-relay on a machine beside the devices. It listens where Portvue "
                            "would "
                            "listen in direct mode, asks for devices as Portvue would, and forwards every "
                            "datagram it hears, and every camera multicast DNS finds, as one relay line to "
                            "every Portvue connected to its TCP port. Portvue in relay mode then receives "
                            "no "
                            "UDP at all."),
                        QStringLiteral("It logs one line on standard output for its start and for each "
                                       "client that comes or "
                                       "goes, and runs until SIGTERM or SIGINT. The Debian package runs it "
                                       "as the system "
                                       "service portvue-relay, as the system user portvue-relay.")},
        .options = {{{QStringLiteral("port")},
                     QStringLiteral("PORT"),
                     QStringLiteral("The TCP port Portvue connects to (8255)."),
                     QStringLiteral("8255")},
                    {{QStringLiteral("tcp-listen")},
                     QStringLiteral("ADDRESS"),
                     QStringLiteral("The address of the TCP listener (0.0.0.0: every address)."),
                     QStringLiteral("0.0.0.0")},
                    {{QStringLiteral("listen")},
                     QStringLiteral("ADDRESS"),
                     QStringLiteral("The address of the UDP receivers (0.0.0.0)."),
                     QStringLiteral("0.0.0.0")},
                    {{QStringLiteral("udp")},
                     QStringLiteral("KIND:PORT"),
                     QStringLiteral("A UDP port to listen on and the kind its datagrams are forwarded "
                                    "as; repeat for "
                                    "several. Default: CAM:4000 CAM:4005 STA:5000 IDP:8112 A90:9999.")},
                    {{QStringLiteral("search-interval")},
                     QStringLiteral("MS"),
                     QStringLiteral("Milliseconds between discovery broadcasts; 0 switches them off (4000)."),
                     QStringLiteral("4000")},
                    {{QStringLiteral("mdns-interval")},
                     QStringLiteral("MS"),
                     QStringLiteral(
                         "Milliseconds between multicast DNS queries for cameras; 0 switches them off "
                         "(8000)."),
                     QStringLiteral("8000")},
                    helpOption(),
                    versionOption()},
        .exitStatus = {{QStringLiteral("0"), QStringLiteral("Ended by SIGTERM or SIGINT.")},
                       {QStringLiteral("1"),
                        QStringLiteral("A port could not be opened (taken by another program, or an address "
                                       "this machine does not have).")},
                       {QStringLiteral("2"), QStringLiteral("The command line was not understood.")}},
        .environment = {netInterfacesVariable()},
        .files = {{QStringLiteral("/lib/systemd/system/portvue-relay.service"),
                   QStringLiteral("The service (Debian package).")},
                  {QStringLiteral("/etc/default/portvue-relay"),
                   QStringLiteral(
                       "The service's settings: PORTVUE_RELAY_OPTIONS, the options it runs with, and "
                       "PORTVUE_NET_INTERFACES.")}},
        .examples = {{QStringLiteral("portvue-relay"),
                      QStringLiteral("Relay on every interface, Portvue connects to port 8255.")},
                     {QStringLiteral("PORTVUE_NET_INTERFACES=eth1 portvue-relay --search-interval 10000"),
                      QStringLiteral("Ask for devices only on eth1, every 10 s.")},
                     {QStringLiteral("portvue-relay --udp IDP:8112 --search-interval 0 --mdns-interval 0"),
                      QStringLiteral("Forward door-station telegrams only and send nothing.")}},
        .sections =
            {{QStringLiteral("NETWORK"),
              {QStringLiteral("What portvue-relay sends and receives, so that a firewall can be "
                              "set up for it:")},
              {{QStringLiteral("UDP 4000, 4005, 5000, 8112, 9999"),
                QStringLiteral("received on the --listen address (or the --udp ports): discovery replies "
                               "(CAM), "
                               "input changes (STA), door-station telegrams (IDP) and text replies (A90).")},
               {QStringLiteral("TCP 8255"),
                QStringLiteral("accepted on the --tcp-listen address; each line sent is base64 text of "
                               "<SOT>KIND;SENDER;DATAGRAM<EOT>. What clients send is read and ignored.")},
               {QStringLiteral("UDP broadcast"),
                QStringLiteral("every --search-interval, from each local IPv4 address of the allowed "
                               "interfaces: the 63-byte PCEdit query to 255.255.255.255 ports 4000 and "
                               "4005, "
                               "and IPQUERY,0 to port 10000.")},
               {QStringLiteral("multicast DNS"),
                QStringLiteral("every --mdns-interval, on each allowed interface: queries for "
                               "_http._tcp.local, "
                               "_axis-video._tcp.local and _varnek-video._tcp.local to 224.0.0.251 port "
                               "5353.")}}}},
        .seeAlso = {QStringLiteral("portvue(1)"), QStringLiteral("systemd.service(5)")},
    };
    // The examples read the intervals in milliseconds. --search-interval 10000 is the 10 s the
    // second example names, against the 4000 ms default. The third sets both intervals to 0, which
    // by the option texts switches broadcasts and multicast DNS queries off, and listens only on
    // IDP:8112.
    return u;
}

// Table for the simulator. The second description paragraph names its SCENARIO COMMANDS section,
// so the section title and that reference must change together.
const ProgramUsage& simUsage() {
    // Each sections entry holds a title, its paragraphs and a list of term-and-text pairs, as
    // NETWORK does for the relay. The second example follows that list: after 2 ring Door 12
    // matches after SECONDS COMMAND with SECONDS 2, and ring Door 12 matches ring|video DOOR
    // NUMBER with DOOR Door and NUMBER 12. That gives the example text about ringing number 12 two
    // seconds later.
    static const ProgramUsage u{
        .name = QStringLiteral("portvue-sim"),
        .summary = QStringLiteral("simulated door stations, cameras and gateways for trying Portvue"),
        .synopsis = {QStringLiteral("[--demo] [--scenario FILE] [OPTION]...")},
        .description = {QStringLiteral("Plays the devices of a door installation on loopback addresses "
                                       "(127.0.0.x): door "
                                       "stations that ring, Motion-JPEG cameras with a moving test picture, "
                                       "serial intercom "
                                       "gateways and the maker's video servers. It is for trying Portvue "
                                       "without hardware, "
                                       "for the demo and for tests."),
                        QStringLiteral(
                            "Devices and events come from the built-in demo scenario (--demo), a scenario "
                            "file "
                            "and standard input, one command a line (see SCENARIO COMMANDS). Every event is "
                            "printed as one line on standard output. The simulator sends only to the "
                            "program "
                            "address (127.0.0.1 unless --program says otherwise) and listens on 127.0.0.x."),
                        QStringLiteral(
                            "The Debian package has the whole demo as /usr/share/portvue-sim/demo.sh: it "
                            "writes a "
                            "throw-away configuration, starts the simulator and Portvue, and shows the "
                            "recordings in the player at the end.")},
        .options = {{{QStringLiteral("demo")}, {}, QStringLiteral("Run the built-in demo scenario.")},
                    {{QStringLiteral("scenario")},
                     QStringLiteral("FILE"),
                     QStringLiteral("Run the commands of FILE.")},
                    {{QStringLiteral("program")},
                     QStringLiteral("ADDRESS"),
                     QStringLiteral("The address of the Portvue to ring at (127.0.0.1)."),
                     QStringLiteral("127.0.0.1")},
                    {{QStringLiteral("door-port")},
                     QStringLiteral("PORT"),
                     QStringLiteral("Portvue's door-station port (8112)."),
                     QStringLiteral("8112")},
                    {{QStringLiteral("command-port")},
                     QStringLiteral("PORT"),
                     QStringLiteral("The door stations' command port (8113)."),
                     QStringLiteral("8113")},
                    {{QStringLiteral("gateway-port")},
                     QStringLiteral("PORT"),
                     QStringLiteral("Portvue's gateway port (4001)."),
                     QStringLiteral("4001")},
                    {{QStringLiteral("gateway-listen-port")},
                     QStringLiteral("PORT"),
                     QStringLiteral("The gateways' own port (4002)."),
                     QStringLiteral("4002")},
                    helpOption(),
                    versionOption()},
        .exitStatus = {{QStringLiteral("0"), QStringLiteral("Ended by the quit command.")},
                       {QStringLiteral("2"),
                        QStringLiteral("The scenario file could not be run, or the command line was not "
                                       "understood.")}},
        .environment = {{QStringLiteral("PORTVUE_GATEWAY_SIM"),
                         QStringLiteral(
                             "HOST:PORT: set for Portvue (not the simulator), its gateway search asks "
                             "the simulator's gateway configuration service (gwconfig) instead of "
                             "real gateways.")}},
        .files = {{QStringLiteral("/usr/share/portvue-sim/demo.sh"),
                   QStringLiteral(
                       "The demo: portvue-sim --demo and Portvue on a throw-away configuration, all "
                       "limited to the loopback interface.")}},
        .examples =
            {{QStringLiteral("bash /usr/share/portvue-sim/demo.sh"),
              QStringLiteral("Run the demo on the desktop: six cameras in the surveillance window, door "
                             "calls from 7 s on.")},
             {QStringLiteral("echo 'after 2 ring Door 12' | portvue-sim --scenario site.sim"),
              QStringLiteral("Define the devices of a file and let the station Door ring number 12 two "
                             "seconds later.")}},
        .sections =
            {{QStringLiteral("SCENARIO COMMANDS"),
              {QStringLiteral("One command a line; lines starting with # are comments. Brackets "
                              "mark what may "
                              "be left out.")},
              {{QStringLiteral("door NAME ADDRESS [code CODE] [length 32|36]"),
                QStringLiteral("A door station.")},
               {QStringLiteral("camera NAME ADDRESS PORT [size WxH] [fps N] [auth basic|digest "
                               "USER PASS] [path "
                               "PATH]"),
                QStringLiteral("A Motion-JPEG camera (also: nolength, chunked, http11, boundary STYLE).")},
               {QStringLiteral("camera NAME black|refuse|stall on|off"),
                QStringLiteral("Change a camera; also status CODE, drop N, garbage, fps N, length on|off.")},
               {QStringLiteral("gateway NAME ADDRESS [video VIDEOSERVER]"),
                QStringLiteral("A serial intercom gateway.")},
               {QStringLiteral("videoserver NAME ADDRESS PORT [size WxH] [fps N] [black] [announce]"),
                QStringLiteral("One of the maker's video servers, with its settings commands.")},
               {QStringLiteral("ring|video DOOR NUMBER"),
                QStringLiteral("A call (or a video-only call) of a door station to a number.")},
               {QStringLiteral("idle DOOR"), QStringLiteral("The call ends.")},
               {QStringLiteral("name DOOR TEXT"), QStringLiteral("The station announces its name.")},
               {QStringLiteral("call|end GATEWAY [NUMBER]"),
                QStringLiteral("A call on the serial intercom bus, and its end.")},
               {QStringLiteral("pcedit|ipreply|mdns ..."), QStringLiteral("Discovery answers.")},
               {QStringLiteral("gwconfig ADDRESS PORT"),
                QStringLiteral("The simulated gateway configuration service (see PORTVUE_GATEWAY_SIM); "
                               "gwdevice ID NAME IP adds a gateway to it.")},
               {QStringLiteral("after SECONDS COMMAND"), QStringLiteral("Run a command later.")},
               {QStringLiteral("every SECONDS COMMAND"), QStringLiteral("Run a command again and again.")},
               {QStringLiteral("echo TEXT"), QStringLiteral("Print a line.")},
               {QStringLiteral("quit"), QStringLiteral("End the simulator.")}}}},
        .seeAlso = {QStringLiteral("portvue(1)")},
    };
    // As in relayUsage(), each port option's fourth string repeats the number in parentheses in
    // its text. The door-port default 8112 is also the port the relay's default list names as IDP.
    // The PORTVUE_GATEWAY_SIM entry points at the gwconfig command of the scenario list.
    return u;
}

// Lists the five tables in a fixed order: portvue, player, vvd, relay, sim. The first call builds
// any table not built yet.
QList<const ProgramUsage*> allPrograms() {
    // Taking the address of each returned reference is valid because every function returns its
    // own static. The pointers stay valid until static destruction. A new program's table shows up
    // here only when it is added to this list too.
    return {&portvueUsage(), &playerUsage(), &vvdUsage(), &relayUsage(), &simUsage()};
}

}  // namespace portvue::usage
