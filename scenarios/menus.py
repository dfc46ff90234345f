"""The front panel's menu keys and soft keys, help and the language, as a person uses
them: each menu key opens its root page (its screen-state id, kept in the settings file
at power-off), each soft key of that page answers on the screen, the help key shows a
picture for each page, the language switches to German and Chinese and back, and a
menu key fed at once after the start opens its page once the scope view is up."""
import re

from harness import INFO_LINE, PLOT, SOFT_KEYS, Scenario, read_png, scenario_main, settings_fields, soft_key

# Menu key and the screen-state ids its root page may have: the channel page is state
# 51 while the probe compensation (its F5) is on.
MENU_KEYS = {
    "menu_channel": ("CHANNEL", (0, 51)),
    "menu_trigger": ("TRIGGER", (8,)),
    "menu_horizontal": ("HORIZONTAL", (22,)),
    "menu_acquire": ("ACQUIRE", (14,)),
    "menu_display": ("DISPLAY", (19,)),
    "menu_cursor": ("CURSOR", (20,)),
    "menu_measure": ("MEASURE", (21,)),
    "menu_math": ("MATH", (5,)),
    "menu_utility": ("UTILITY", (23,)),
    "menu_meter": ("METER", (38,)),
    "menu_logger": ("LOGGER", (32,)),
    "menu_save_recall": ("HARDCOPY", (15,)),
}
# Keys that show nothing new when pressed on a fresh root page, since what they choose
# is already chosen: the main time base, the normal acquisition, the Y1 cursor.
ALREADY_CHOSEN = {"menu_horizontal": {1}, "menu_acquire": {1}, "menu_cursor": {3}}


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


def menu_key(name, argv):
    key, page = MENU_KEYS[name]
    with Scenario(name, argv) as s:
        for slot in range(1, 6):
            # Back to the root page (a second press closes what the last key opened).
            s.press(key, key, wait=900).dump("root_%d" % slot)
            s.press("F%d" % slot, wait=1200).dump("F%d" % slot)
        s.press(key, key, wait=900).dump("root")
    root = s.shot("root")
    captions = root.texts_in(SOFT_KEYS)
    assert captions, "the root page shows no soft key"
    silent = []
    for slot in range(1, 6):
        before, after = s.shot("root_%d" % slot), s.shot("F%d" % slot)
        if not before.texts_in(soft_key(slot)) or disabled(before, slot) or slot in ALREADY_CHOSEN.get(name, ()):
            continue  # a blank or disabled key
        if not answered(before, after):
            silent.append("F%d %r" % (slot, before.words(soft_key(slot))))
    assert not silent, "soft keys that did not answer: %s" % ", ".join(silent)
    if key == "UTILITY":
        # F5, System Information: the simulated board's serial number and kernel version.
        info = s.shot("F5").words()
        assert "Serial number: SG52340117" in info and "Kernel version : 1.06 Build 20110614" in info, info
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


def help_pages(name, argv):
    pages = {key: ids[0] for key, ids in MENU_KEYS.values() if key not in ("METER", "LOGGER")}
    keys = list(pages)
    with Scenario(name, argv) as s:
        for key in keys:
            s.press(key, wait=900).dump("page_" + key).press("HELP", wait=1500).dump("help_" + key)
            s.press(key, wait=900)
        # A soft key's help: the key in use (the channel's offset, F2) and then HELP. A
        # soft key pressed while the help is shown ends the help and acts.
        s.press("CHANNEL", "F1", "F2", wait=900).press("HELP", wait=1500).dump("help_key")
        s.press("F1", wait=1200).dump("key_after_help")
        # The general help: HELP held.
        s.press("F1", wait=900).hold("HELP", 12, wait=1500).dump("general").press("HELP", wait=900)
    # The help viewer names each page it was asked for in the debug output.
    asked = [int(m) for m in re.findall(r"ShowHelp language : \d+ dMenu (\d+) ", s.log)]
    assert asked[:len(keys)] == [pages[key] for key in keys], "help asked for the pages %s" % asked
    missing = [key for key in keys if not help_shown(s, s.shot("help_" + key), HELP_PAGES[pages[key]])
               or help_shown(s, s.shot("page_" + key), HELP_PAGES[pages[key]])]
    assert not missing, "no help picture shown on the pages of %s" % ", ".join(missing)
    assert help_shown(s, s.shot("help_key"), "Scope/Scope_Ch1/Softkey/F2.png"), "no help of the offset key"
    after = s.shot("key_after_help")
    assert not help_shown(s, after, "Scope/Scope_Ch1/Softkey/F2.png"), "the help stayed after F1"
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


# For each view: the key that shows it from the view before, its help picture, what in it
# changes by itself between two pictures 3 s apart, and the colours of its live traces.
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
    ("scope", None, "Scope/Scope.png",
     [((416, 0, 476, 25), r"^Auto$"), ((420, 409, 640, 430), r"^\d+ \w+ \d{4}\s+\d\d:\d\d:\d\d$")],
     [(248, 248, 0), (48, 248, 0)]),
    ("logger", "LOGGER", "Logger/Logger.png", [], []),
    ("meter", "METER", "Meter/Meter.png", [((65, 5, 380, 25), r"\(\d\d:\d\d:\d\d:\d\d\)")], []),
]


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
    with Scenario(name, argv) as s:
        for view, key, _, _, _ in HELP_CLOSED_VIEWS:
            # The view settled: the scope's notice of the boot gone, the others shown.
            s.press(key, wait=4000) if key else s.wait(4000)
            s.dump(view + "_before")
            for n in range(CLOSED_HELP_ROUNDS):
                s.press("HELP", wait=1500).dump("%s_help_%d" % (view, n))
                s.press("HELP", wait=1500).dump("%s_closed_%d" % (view, n))
    problems = []
    for view, _, picture, live, ink in HELP_CLOSED_VIEWS:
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


def language(name, argv):
    # Utility > System Settings > Language: the chooser's arrow keys pick the language.
    with Scenario(name, argv) as s:
        s.press("UTILITY", "F1", "F2", wait=1200).dump("chooser")
        s.press("PAGE_NEXT", "PAGE_NEXT", wait=1500).dump("german")  # English > Francais > Deutsch
        s.press("PAGE_BACK", "NAME_RIGHT", wait=1500).dump("chinese")  # Francais > Chinese (S)
        s.press("PAGE_BACK", "NAME_LEFT", wait=1500).press("F2", wait=1000).dump("english")  # Portugues > English
        s.press("UTILITY", wait=1200).dump("utility")
    chooser = s.shot("chooser")
    assert chooser.has("^Deutsch$", window="platform::CButton") and chooser.has("^简体中文$"), chooser.words()
    check_single_ampersand(chooser)
    german, chinese, english = s.shot("german"), s.shot("chinese"), s.shot("english")
    assert german.has("^Sprache$", SOFT_KEYS) and german.has("<Deutsch>", SOFT_KEYS), german.words(SOFT_KEYS)
    assert german.has("Dezember", INFO_LINE), german.words(INFO_LINE)
    assert any(any("\u4e00" <= c <= "\u9fff" for c in t.text) for t in chinese.texts_in(SOFT_KEYS)), (
        "no Chinese on the soft keys: %s" % chinese.words(SOFT_KEYS))
    assert english.has("^Language$", SOFT_KEYS) and english.has("<English>", SOFT_KEYS), english.words(SOFT_KEYS)
    assert s.shot("utility").has("^Service$", SOFT_KEYS), s.shot("utility").words(SOFT_KEYS)
    assert settings_fields(s.path("NAND Flash", "QuorlinEnv.dat"))["m_nLanguage"] == 1206


def keys_at_start(name, argv):
    """A feed as a newcomer writes it (the README's first feed): a menu key pressed at once
    after the start, long before the boot is over. The key waits for the scope view, then
    opens its page; the debug output says that it waited, and no key is lost."""
    with Scenario(name, argv, at_start=True) as s:
        s.press("MEASURE", wait=2000).dump("measure")
    shot = s.shot("measure")
    assert shot.has("^Source", soft_key(1)) and shot.has("^Select", soft_key(2)), shot.words(SOFT_KEYS)
    assert "Key feed: key 54 waits until the instrument takes keys" in s.log, "the feed did not wait for the boot"
    assert "dropped" not in s.log, re.findall(r"Key \d+ dropped[^\r\n]*", s.log)
    assert s.status == 0, s.status
    assert settings_fields(s.path("NAND Flash", "QuorlinEnv.dat"))["m_nMenuCurrent"] == 21


SCENARIOS = dict({name: menu_key for name in MENU_KEYS}, help=help_pages, help_closed=help_closed,
                 language=language, keys_at_start=keys_at_start)

if __name__ == "__main__":
    scenario_main(SCENARIOS)
