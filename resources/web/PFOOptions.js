// The PFO options page's script, after ScrollHolder.js: every 20 ms it clears a resolved
// address whose field has changed, greys what the protocol and bounce leave unused, and shows
// the typed-address fields only while "Other" is chosen.

function Field(id) {
    return document.getElementById(id);
}

// The value each address field had at the last run; a never-seen field has none.
var lastAddresses = {};

// A resolved address is shown only for the text it was resolved from; the resolve button
// shows only while nothing is resolved, captioned with the address it would resolve.
function UpdateResolve(suffix) {
    var address = Field("RemoteAddress" + suffix);
    var shown = Field("RemoteHostResolved" + suffix);
    var button = Field("ResolveRemoteAddress" + suffix);
    if (!address || !shown || !button) return;
    var last = lastAddresses[suffix];
    if (last !== undefined && last != address.value) shown.innerHTML = "";
    lastAddresses[suffix] = address.value;
    var resolved = shown.innerHTML != "";
    button.style.display = resolved ? "none" : "";
    button.value = button.getAttribute("data-caption") + " " + address.value;
}

function Grey(element, unused) {
    if (!element) return;
    element.style.backgroundColor = unused ? "#AAAAAA" : "#FFFFFF";
}

// The typed field of an interface choice and its title show only while "Other" is chosen.
function ShowWhenOther(choiceId, typedId) {
    var choice = Field(choiceId);
    if (!choice) return;
    var display = choice.value == "Other" ? "" : "none";
    var typed = Field(typedId);
    var title = Field(typedId + "Title");
    if (typed) typed.style.display = display;
    if (title) title.style.display = display;
}

function UpdateResolver() {
    var tcp = Field("TCP") && Field("TCP").checked;
    var bounce = Field("Bounce") && Field("Bounce").checked;
    UpdateResolve("");
    Grey(Field("AddDestination"), tcp);
    Grey(Field("UDPSessionTimeout"), tcp);
    Grey(Field("RemoteAddress"), bounce);
    for (var n = 0; n <= 999; n++) {
        if (!Field("RemotePort_" + n)) break;
        UpdateResolve("_" + n);
        Grey(Field("RemotePort_" + n), tcp);
        Grey(Field("RemoteAddress_" + n), tcp || bounce);
    }
    ShowWhenOther("LocalAddress", "LocalAddressSpecified");
    ShowWhenOther("OLAddress", "OLAddressSpecified");
}
setInterval(UpdateResolver, 20);
