// Keeps a page's scroll position across its form posts. The page names its holder fields in
// ScrollHolderName before this script. The first run scrolls to the position the page was
// sent with; every run writes the current one into every holder field.
var scrollRestored = false;
function SSP() {
    var holders = document.getElementsByName(ScrollHolderName);
    if (!scrollRestored) {
        scrollRestored = true;
        if (holders.length > 0) window.scrollTo(0, parseInt(holders[0].value, 10) || 0);
    }
    var position = Math.round(window.pageYOffset || document.documentElement.scrollTop || 0);
    for (var i = 0; i < holders.length; i++) holders[i].value = position;
}
setInterval(SSP, 10);
