"""The front panel's menu keys and soft keys, help and the language, as a person uses
them: each menu key opens its root page (its screen-state id, kept in the settings file
at power-off), each soft key of that page answers on the screen, the help key shows a
picture for each page, the language switches to German and Chinese and back, and a
menu key fed at once after the start opens its page once the scope view is up."""
import re

from harness import INFO_LINE, PLOT, SOFT_KEYS, Scenario, read_png, scenario_main, settings_fields, soft_key

# Menu key, the screen-state ids its root page may have (the channel page is state 51
# while the probe compensation, its F5, is on) and a soft-key caption that its root page
# shows and the pages its soft keys open do not.
MENU_KEYS = {
    "menu_channel": ("CHANNEL", (0, 51), "Probe Comp."),
    "menu_trigger": ("TRIGGER", (8,), "Trig. Mode"),
    "menu_horizontal": ("HORIZONTAL", (22,), "Time Ref."),
    "menu_acquire": ("ACQUIRE", (14,), "Peak Detect"),
    "menu_display": ("DISPLAY", (19,), "Persistence"),
    "menu_cursor": ("CURSOR", (20,), "Axis"),
    "menu_measure": ("MEASURE", (21,), "Measurements"),
    "menu_math": ("MATH", (5,), "Show Channel"),
    "menu_utility": ("UTILITY", (23,), "Service"),
    "menu_meter": ("METER", (38,), "Restart Test"),
    "menu_logger": ("LOGGER", (32,), "DMM"),
    "menu_save_recall": ("HARDCOPY", (15,), "Print Screen"),
}
# Keys that show nothing new when pressed on a fresh root page, since what they choose
# is already chosen: the main time base, the normal acquisition, the Y1 cursor.
ALREADY_CHOSEN = {"menu_horizontal": {1}, "menu_acquire": {1}, "menu_cursor": {3}}
# What a soft key's answer shows besides: Utility's F5, System Information, the simulated
# board's serial number and kernel version.
ANSWER_SHOWS = {("UTILITY", 5): ("Serial number: SG52340117", "Kernel version : 1.06 Build 20110614")}


CLOCK = re.compile(r"\d\d:\d\d:\d\d")
RUN_STATE = (416, 0, 476, 25)  # the trigger state comes and goes by itself


def visible(shot):
    """What the screen shows outside the live traces, the clock and the trigger state:
    its texts with their places."""
    return {(t.text, t.x, t.y, t.w) for t in shot.texts
            if not (t.plane == "overlay" and t.inside(PLOT)) and not CLOCK.search(t.text) and not t.inside(RUN_STATE)}


def disabled(shot, slot):
    """A soft key drawn greyed: no dark ink in its captions."""
    darkest = min((sum(shot.pixel(x, y)) for t in shot.texts_in(soft_key(slot))
                   for y in range(t.y, t.y + t.h) for x in range(t.x, t.x + t.w)), default=0)
    return darkest > 300


def answered(before, after):
    """A soft key answered: the texts on the screen changed (a new page, a new option
    value, a popup, the pressed key's caption in bold), or the soft-key bar's pixels
    did (a key marked)."""
    return visible(before) != visible(after) or before.differs(after, SOFT_KEYS)


def root_page(caption):
    """A dump_when test: the root page that shows caption on its soft keys."""
    def test(shot):
        assert shot.has("^%s$" % re.escape(caption), SOFT_KEYS), shot.words(SOFT_KEYS)
    return test


def menu_key(name, argv):
    key, page, caption = MENU_KEYS[name]

    def answers(slot):
        """Whether F<slot> is a key that answers on the root page shown before it."""
        before = s.shot("root_%d" % slot)
        return before.texts_in(soft_key(slot)) and not disabled(before, slot) and (
            slot not in ALREADY_CHOSEN.get(name, ()))

    def answer_shown(slot):
        """A dump_when test: F<slot>'s answer is on the screen (at once for a key that has none)."""
        def test(shot):
            assert all(text in shot.words() for text in ANSWER_SHOWS.get((key, slot), ())), shot.words()
            return not answers(slot) or answered(s.shot("root_%d" % slot), shot)
        return test

    with Scenario(name, argv) as s:
        for slot in range(1, 6):
            # Back to the root page (a second press closes what the last key opened).
            s.press(key, wait=900).press(key, wait=0).dump_when("root_%d" % slot, root_page(caption))
            s.press("F%d" % slot, wait=0).dump_when("F%d" % slot, answer_shown(slot))
        s.press(key, wait=900).press(key, wait=0).dump_when("root", root_page(caption))
    root = s.shot("root")
    captions = root.texts_in(SOFT_KEYS)
    assert captions, "the root page shows no soft key"
    silent = []
    for slot in range(1, 6):
        before, after = s.shot("root_%d" % slot), s.shot("F%d" % slot)
        missing = [text for text in ANSWER_SHOWS.get((key, slot), ()) if text not in after.words()]
        assert not missing, "F%d shows no %s: %s" % (slot, missing, after.words())
        if not answers(slot):
            continue  # a blank or disabled key
        if not answered(before, after):
            silent.append("F%d %r" % (slot, before.words(soft_key(slot))))
    assert not silent, "soft keys that did not answer: %s" % ", ".join(silent)
    assert s.status == 0, s.status
    current = settings_fields(s.path("NAND Flash", "QuorlinEnv.dat"))["m_nMenuCurrent"]
    assert current in page, "%s opened screen state %d, expected %s" % (key, current, page)


# The help page picture of each menu page (below the language folder).
HELP_PAGES = {0: "Scope/Scope.png", 8: "Trigger/Trigger.png", 22: "MenuZoom/MenuZoom.png",
              14: "Acquire/Acquire.png", 19: "Display/Display.png", 20: "Cursors/Cursors.png",
              21: "Measure/Measure.png", 5: "Analyzer/Analyzer.png", 23: "User/User.png",
              15: "SaveRecall/SaveRecall.png"}
HELP_BAND = (60, 48)  # the screen place of the picture's top-left pixel in the help popup
HELP_ROWS = 345       # the rows the popup shows of a picture


def help_shown(s, shot, picture):
    """The help popup shows the top of that picture (below the English help folder),
    pixel for pixel, on top of the screen."""
    width, height, rows = read_png.decode(s.path("NAND Flash", "Help", "English", *picture.split("/")))
    x, y = HELP_BAND
    shown = min(height, HELP_ROWS)
    return all(bytes(shot.rows[y + r][3 * x:3 * (x + 550)]) == bytes(rows[r][:3 * 550])
               for r in range(shown))


def help_of(s, picture):
    """A dump_when test: the help popup shows picture."""
    return lambda shot: help_shown(s, shot, picture)


def help_pages(name, argv):
    pages = {key: (ids[0], caption) for key, ids, caption in MENU_KEYS.values() if key not in ("METER", "LOGGER")}
    keys = list(pages)
    offset_help = "Scope/Scope_Ch1/Softkey/F2.png"

    def after_help(shot):
        assert not help_shown(s, shot, offset_help) and shot.has("<Off>", soft_key(1)), shot.words(soft_key(1))

    with Scenario(name, argv) as s:
        for key in keys:
            page, caption = pages[key]
            s.press(key, wait=0).dump_when("page_" + key, root_page(caption))
            s.press("HELP", wait=0).dump_when("help_" + key, help_of(s, HELP_PAGES[page]))
            s.press(key, wait=900)
        # A soft key's help: the key in use (the channel's offset, F2) and then HELP. A
        # soft key pressed while the help is shown ends the help and acts.
        s.press("CHANNEL", "F1", "F2", wait=900).press("HELP", wait=0).dump_when("help_key", help_of(s, offset_help))
        s.press("F1", wait=0).dump_when("key_after_help", after_help)
        # The general help: HELP held.
        s.press("F1", wait=900).hold("HELP", 12, wait=0).dump_when("general", help_of(s, "help.png"))
        s.press("HELP", wait=900)
    # The help viewer names each page it was asked for in the debug output.
    asked = [int(m) for m in re.findall(r"ShowHelp language : \d+ dMenu (\d+) ", s.log)]
    assert asked[:len(keys)] == [pages[key][0] for key in keys], "help asked for the pages %s" % asked
    missing = [key for key in keys if not help_shown(s, s.shot("help_" + key), HELP_PAGES[pages[key][0]])
               or help_shown(s, s.shot("page_" + key), HELP_PAGES[pages[key][0]])]
    assert not missing, "no help picture shown on the pages of %s" % ", ".join(missing)
    assert help_shown(s, s.shot("help_key"), offset_help), "no help of the offset key"
    after = s.shot("key_after_help")
    assert not help_shown(s, after, offset_help), "the help stayed after F1"
    assert after.has("<Off>", soft_key(1)), after.words(soft_key(1))
    assert help_shown(s, s.shot("general"), "help.png"), "no general help"
    assert s.status == 0, s.status


# The help popup's place on the screen (x0, y0, x1, y1): what it covers must show the view
# again once it closes.
HELP_BOX = (50, 35, 630, 405)
CLOSED_HELP_ROUNDS = 2


def in_area(area, x, y):
    x0, y0, x1, y1 = area
    return x0 <= x < x1 and y0 <= y < y1


# For each view: the key that shows it from the view before, a text it shows once it is
# up, its help picture, what in it changes by itself between two pictures 3 s apart, and
# the colours of its live traces.
# What changes by itself: areas (x0, y0, x1, y1), all outside the help's box, with the
# changing part of their texts (a text that is only that part may come and go); beside
# them only pixels of trace ink in the plot may differ.
# - The scope view: its trigger state, which blinks; the clock of its information line;
#   the traces of the live acquisition (channel 1 and channel 2).
# - The data logger: nothing. Without a scope measurement to record, the scope logger
#   stops at its first tick and its screen stands still.
# - The meter: the elapsed time in its status line. Its reading, bar and statistics stay
#   as they are, as the simulated meter input is constant.
HELP_CLOSED_VIEWS = [
    ("scope", None, r"^Sample Rate = ", "Scope/Scope.png",
     [((416, 0, 476, 25), r"^Auto$"), ((420, 409, 640, 430), r"^\d+ \w+ \d{4}\s+\d\d:\d\d:\d\d$")],
     [(248, 248, 0), (48, 248, 0)]),
    ("logger", "LOGGER", r"Total time", "Logger/Logger.png", [], []),
    ("meter", "METER", r"^\d+\.\d+ V$", "Meter/Meter.png", [((65, 5, 380, 25), r"\(\d\d:\d\d:\d\d:\d\d\)")], []),
]
BOOT_NOTICE = r"^USB printer ready\.$"  # the scope view's notice after the boot, for a few seconds


def view_changes(before, after, live, ink):
    """What differs between two pictures of a view beyond what changes by itself: the
    differing pixels outside the live areas, but for trace ink (in either picture) in the
    plot, and the live areas whose texts differ beyond their changing part."""
    ink = {bytes(c) for c in ink}
    pixels = []
    for y in range(480):
        if before.rows[y] == after.rows[y]:
            continue
        for x in range(640):
            a, b = bytes(before.rows[y][3 * x:3 * x + 3]), bytes(after.rows[y][3 * x:3 * x + 3])
            if a == b or any(in_area(area, x, y) for area, _ in live):
                continue
            if in_area(PLOT, x, y) and (a in ink or b in ink):
                continue
            pixels.append((x, y))
    texts = []
    for area, changing in live:
        def fixed(shot):
            kept = [re.sub(changing, "#", t.text) for t in shot.texts_in(area)]
            return [text for text in kept if text != "#"]
        if fixed(before) != fixed(after):
            texts.append("%s: %r -> %r" % (area, before.words(area), after.words(area)))
    return pixels, texts


def help_closed(name, argv):
    """The help opened and closed twice in a row in the scope view, the data logger and the
    meter: each time the help shows its picture, and once it closes the view is as it was
    before the help, pixel for pixel, but for what changes by itself."""
    def settled(shown):
        """A dump_when test: the view is up, the scope's notice of the boot gone."""
        def test(shot):
            assert shot.has(shown) and not shot.has(BOOT_NOTICE), shot.words()
        return test

    def as_before(view, live, ink):
        """A dump_when test: the view as it was before the help, but for what changes by itself."""
        return lambda shot: not any(view_changes(s.shot(view + "_before"), shot, live, ink))

    with Scenario(name, argv) as s:
        for view, key, shown, picture, live, ink in HELP_CLOSED_VIEWS:
            if key:
                s.press(key, wait=0)
            # The view settled: up, and standing as it is but for what changes by itself.
            s.dump_when(view + "_before", settled(shown),
                        still=lambda before, after, live=live, ink=ink: any(view_changes(before, after, live, ink)))
            for n in range(CLOSED_HELP_ROUNDS):
                s.press("HELP", wait=0).dump_when("%s_help_%d" % (view, n), help_of(s, picture))
                s.press("HELP", wait=0).dump_when("%s_closed_%d" % (view, n), as_before(view, live, ink))
    problems = []
    for view, _, _, picture, live, ink in HELP_CLOSED_VIEWS:
        before = s.shot(view + "_before")
        for n in range(CLOSED_HELP_ROUNDS):
            if not help_shown(s, s.shot("%s_help_%d" % (view, n)), picture):
                problems.append("%s, round %d: no help picture %s" % (view, n + 1, picture))
            pixels, texts = view_changes(before, s.shot("%s_closed_%d" % (view, n)), live, ink)
            if pixels:
                xs, ys = [x for x, _ in pixels], [y for _, y in pixels]
                inside = sum(1 for x, y in pixels if in_area(HELP_BOX, x, y))
                problems.append("%s, round %d: %d pixels differ from before the help (%d within the help's "
                                "box), in (%d, %d)-(%d, %d)" % (view, n + 1, len(pixels), inside, min(xs), min(ys),
                                                                max(xs) + 1, max(ys) + 1))
            problems += ["%s, round %d: %s" % (view, n + 1, text) for text in texts]
    assert not problems, "; ".join(problems)
    assert s.status == 0, s.status


def check_single_ampersand(shot):
    """The System Settings page's date key: its caption's doubled ampersand shows as one."""
    caption = shot.words(soft_key(3))
    assert caption == "Set Date & | Time", "the date key reads %r" % caption
    doubled = shot.find("&&")
    assert not doubled, "texts painted with a doubled ampersand: %s" % doubled


def chooser_shown(shot):
    assert shot.has("^Deutsch$", window="platform::CButton") and shot.has("^简体中文$"), shot.words()
    check_single_ampersand(shot)


def in_german(shot):
    assert shot.has("^Sprache$", SOFT_KEYS) and shot.has("<Deutsch>", SOFT_KEYS), shot.words(SOFT_KEYS)
    assert shot.has("Dezember", INFO_LINE), shot.words(INFO_LINE)


def in_chinese(shot):
    assert any(any("\u4e00" <= c <= "\u9fff" for c in t.text) for t in shot.texts_in(SOFT_KEYS)), (
        "no Chinese on the soft keys: %s" % shot.words(SOFT_KEYS))


def in_english(shot):
    assert shot.has("^Language$", SOFT_KEYS) and shot.has("<English>", SOFT_KEYS), shot.words(SOFT_KEYS)


def language(name, argv):
    # Utility > System Settings > Language: the chooser's arrow keys pick the language.
    with Scenario(name, argv) as s:
        s.press("UTILITY", "F1", wait=1200).press("F2", wait=0).dump_when("chooser", chooser_shown)
        s.press("PAGE_NEXT", wait=1500).press("PAGE_NEXT", wait=0)  # English > Francais > Deutsch
        s.dump_when("german", in_german)
        s.press("PAGE_BACK", wait=1500).press("NAME_RIGHT", wait=0)  # Francais > Chinese (S)
        s.dump_when("chinese", in_chinese)
        s.press("PAGE_BACK", "NAME_LEFT", wait=1500).press("F2", wait=0)  # Portugues > English
        s.dump_when("english", in_english)
        s.press("UTILITY", wait=0).dump_when("utility", lambda shot: shot.has("^Service$", SOFT_KEYS))
    chooser_shown(s.shot("chooser"))
    in_german(s.shot("german"))
    in_chinese(s.shot("chinese"))
    in_english(s.shot("english"))
    assert s.shot("utility").has("^Service$", SOFT_KEYS), s.shot("utility").words(SOFT_KEYS)
    assert settings_fields(s.path("NAND Flash", "QuorlinEnv.dat"))["m_nLanguage"] == 1206


def keys_at_start(name, argv):
    """A feed as a newcomer writes it (the README's first feed): a menu key pressed at once
    after the start, long before the boot is over. The key waits for the scope view, then
    opens its page; the debug output says that it waited, and no key is lost."""
    def measure_page(shot):
        assert shot.has("^Source", soft_key(1)) and shot.has("^Select", soft_key(2)), shot.words(SOFT_KEYS)

    with Scenario(name, argv, at_start=True) as s:
        s.press("MEASURE", wait=0).dump_when("measure", measure_page)
    measure_page(s.shot("measure"))
    assert "Key feed: key 54 waits until the instrument takes keys" in s.log, "the feed did not wait for the boot"
    assert "dropped" not in s.log, re.findall(r"Key \d+ dropped[^\r\n]*", s.log)
    assert s.status == 0, s.status
    assert settings_fields(s.path("NAND Flash", "QuorlinEnv.dat"))["m_nMenuCurrent"] == 21


SCENARIOS = dict({name: menu_key for name in MENU_KEYS}, help=help_pages, help_closed=help_closed,
                 language=language, keys_at_start=keys_at_start)

if __name__ == "__main__":
    scenario_main(SCENARIOS)
