#!/usr/bin/env bash
# Renders the program's and the module's images from the SVG sources in src/.
# The PNGs and the .ico are committed, so a build never needs this script; run it after
# changing a source or the table below.
#
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick's convert (Debian: imagemagick).
#
# Each source uses the placeholders @C1@, @C2@ and @C3@ for its colours; one shape gives
# its normal, hover and pressed images by the colours alone. Images are rendered at twice
# the size at which they are shown, so they stay sharp on high-DPI screens.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
src="$here/src"
program="$root/gui/skin/resources/image"
module="$root/module/resources/imgs"
title="$root/module/resources/title/default"

command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
convert_bin=""
for candidate in convert-im6.q16 convert-im6 /usr/bin/convert convert; do
    if command -v "$candidate" >/dev/null && "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
        convert_bin="$candidate"
        break
    fi
done
[ -n "$convert_bin" ] || { echo "ImageMagick convert missing (apt-get install imagemagick)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# render <output> <width> <height> <shape> [C1] [C2] [C3]
render() {
    local out="$1" w="$2" h="$3" shape="$4" c1="${5:-#000000}" c2="${6:-#FFFFFF}" c3="${7:-#FFFFFF}"
    local tmp="$work/$(basename "$out" .png).svg"
    sed -e "s/@C1@/$c1/g" -e "s/@C2@/$c2/g" -e "s/@C3@/$c3/g" "$src/$shape.svg" >"$tmp"
    mkdir -p "$(dirname "$out")"
    rsvg-convert -w "$w" -h "$h" -f png -o "$out" "$tmp"
}

# Colours of the product.
BLUE="#009FFF"; BLUE_HOVER="#14A7FF"; BLUE_PRESS="#0082D0"
GREEN="#07C160"; GREY="#999999"; DARK="#666666"; RED="#FE5A5A"
WHITE="#FFFFFF"; TITLE_HOVER="#B2E2FF"; TITLE_PRESS="#4BBBFF"

# ---- the program: :/image/ -------------------------------------------------------------
# Logos: the About logo (76), the title-bar logo (33, on the blue bar), the start page (140).
render "$program/LOGO.png" 152 152 logo "$BLUE" "$GREEN" "$WHITE"
render "$program/logo_title.png" 66 66 logo "$WHITE" "$GREEN" "$BLUE"
render "$program/shouye_img.png" 280 280 home "$BLUE" "$GREEN" "#E6F5FF"

# Dialog close buttons (18) and the small close buttons of the account entries (15).
render "$program/quit.png" 36 36 cross "$GREY"
render "$program/quit_hover.png" 36 36 cross "$RED"
render "$program/quit_small.png" 30 30 cross_disc "#C8C8C8" "$WHITE"
render "$program/quit_small_hover.png" 30 30 cross_disc "$RED" "$WHITE"

# Title bar of the main window (20, white on the blue bar) and its login icon (24).
for state in "" _hover _press; do
    case "$state" in
        "") c="$WHITE" ;; _hover) c="$TITLE_HOVER" ;; _press) c="$TITLE_PRESS" ;;
    esac
    render "$program/title_close$state.png" 40 40 close "$c"
    render "$program/title_narrow$state.png" 40 40 minimize "$c"
    render "$program/title_max$state.png" 40 40 maximize "$c"
    render "$program/title_drop$state.png" 40 40 menu "$c"
done
render "$program/title_login.png" 48 48 user "$WHITE"
render "$program/title_login_press.png" 48 48 user "$TITLE_HOVER"

# Message box icon (42), messenger placeholder avatar (42), new-account row picture (40).
render "$program/warning.png" 84 84 warning "#FFA033"
render "$program/weixin_left_small.png" 84 84 messenger "$GREEN"
render "$program/add_weixin.png" 80 80 add_circle "$GREEN" "#E8F8EF"

# Phrase rows: send and edit buttons (20), expand arrows (16), the category drop-down (16).
render "$program/huashu_copy.png" 40 40 copy "$GREY"
render "$program/huashu_copy_hover.png" 40 40 copy "$BLUE"
render "$program/huashu_copy_press.png" 40 40 copy "$BLUE_PRESS"
render "$program/huashu_bianji.png" 40 40 edit "$GREY"
render "$program/huashu_bianji_hover.png" 40 40 edit "$BLUE"
render "$program/huashu_bianji_press.png" 40 40 edit "$BLUE_PRESS"
render "$program/huashu_open.png" 32 32 chevron_down "$GREY"
render "$program/huashu_close.png" 32 32 chevron_right "$GREY"
render "$program/select_sort_xiala.png" 32 32 triangle_down "$GREY"

# Right-click menu entries (16): grey, blue while hovered (as the entry's text).
menu_icon() {
    render "$program/$1.png" 32 32 "$2" "$DARK"
    render "$program/$1_hover.png" 32 32 "$2" "$BLUE"
}
menu_icon menu_add_sort folder_plus
menu_icon add_talking bubble_plus
menu_icon menu_up arrow_up
menu_icon menu_down arrow_down
menu_icon menu_rename rename
menu_icon add_delete trash

# ---- the module: :/imgs/ -----------------------------------------------------------------
render "$module/checked.png" 32 32 checkbox_checked "$BLUE" "$WHITE"
render "$module/unchecked.png" 32 32 checkbox_unchecked "#CCCCCC" "$WHITE"
render "$module/checked_disable.png" 32 32 checkbox_checked "#B2E2FF" "$WHITE"
render "$module/unchecked_disable.png" 32 32 checkbox_unchecked "#E0E0E0" "#F2F2F2"

# Close button of the update notice, on its blue banner (20).
render "$module/close_hover.png" 40 40 close "$WHITE"
render "$module/close.png" 40 40 close "#DDF1FF"
render "$module/close_press.png" 40 40 close "#A9DBFF"
render "$module/update_topback.png" 860 360 banner "$BLUE" "#5CC4FF"

# Login dialog: corner switches (48), QR refresh (64), default avatar (96).
render "$module/qr_login.png" 96 96 corner_qr "#E6F5FF" "$BLUE"
render "$module/qr_login_hover.png" 96 96 corner_qr "#CCEBFF" "$BLUE_PRESS"
render "$module/account_login.png" 96 96 corner_account "#E6F5FF" "$BLUE"
render "$module/account_login_hover.png" 96 96 corner_account "#CCEBFF" "$BLUE_PRESS"
render "$module/qr_refresh.png" 128 128 refresh "$BLUE"
render "$module/qr_refresh_hover.png" 128 128 refresh "#45B9FF"
render "$module/qr_refresh_press.png" 128 128 refresh "#0088DA"
render "$module/user_head.png" 192 192 avatar "#E6E6E6" "#BFBFBF"

# ---- the module's title bar: :/title/default/ (20, white on the bar's colour) ----------
for state in "" _hover _press; do
    case "$state" in
        "") c="$WHITE" ;; _hover) c="#D2D2D2" ;; _press) c="#B4B4B4" ;;
    esac
    render "$title/close$state.png" 40 40 close "$c"
    render "$title/min$state.png" 40 40 minimize "$c"
    render "$title/max$state.png" 40 40 maximize "$c"
    render "$title/restore$state.png" 40 40 restore "$c"
    render "$title/menu$state.png" 40 40 menu "$c"
    render "$title/setting$state.png" 40 40 gear "$c"
    render "$title/user$state.png" 40 40 user "$c"
    render "$title/app$state.png" 40 40 phone "$c" "none"
done
# The phone-app button until it has been clicked once: with a red dot.
render "$title/app_first.png" 40 40 phone "$WHITE" "#FF4D4F"
render "$title/app_first_hover.png" 40 40 phone "#D2D2D2" "#FF4D4F"

# ---- the window and tray icon ------------------------------------------------------------
for size in 16 32 48 256; do
    render "$work/icon-$size.png" "$size" "$size" logo "$BLUE" "$GREEN" "$WHITE"
done
"$convert_bin" "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" "$work/icon-256.png" \
    "$root/gui/skin/resources/Polyvane.ico"

echo "rendered $(find "$program" "$module" "$title" -name '*.png' | wc -l) images and Polyvane.ico"
