// Checks of the page as it is laid out, run inside it: whether it is wider
// than the window, which fields have no label, and which texts are too
// faint on their background to read (the 4.5:1 contrast of small text and
// 3:1 of large text). Each returns what fails, empty when nothing does.

// The width the page can be scrolled over against the window's (less a
// scroll bar): a page that scrolls sideways is wider.
export const pageWiderThanWindow = () => {
  const width = Math.max(document.documentElement.scrollWidth, document.body.scrollWidth);
  const room = document.documentElement.clientWidth;
  return width > room ? `the page is ${width} px wide in a window ${room} px wide (${window.innerWidth} px)` : "";
};

export const fieldsWithoutLabel = () =>
  [...document.querySelectorAll("input, select, textarea")]
    .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute("aria-label") &&
                   !e.getAttribute("aria-labelledby"))
    .map((e) => e.outerHTML.slice(0, 80));

export const faintTexts = () => {
  const rgba = (c) => (c.match(/[\d.]+/g) || []).map(Number).concat([1]).slice(0, 4);
  const luminance = ([r, g, b]) => {
    const lin = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const backgroundOf = (element) => {
    for (let e = element; e; e = e.parentElement) {
      const c = rgba(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) return c;
    }
    return [255, 255, 255, 1];
  };
  const faint = [];
  for (const element of document.body.querySelectorAll("*")) {
    if (element.closest("svg") || element.disabled || !element.getClientRects().length) continue;
    const ownText = [...element.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!ownText) continue;
    const style = getComputedStyle(element);
    if (style.visibility === "hidden") continue;
    const [a, b] = [luminance(rgba(style.color)), luminance(backgroundOf(element))];
    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    if (ratio < (large ? 3 : 4.5))
      faint.push(`${element.tagName.toLowerCase()}#${element.id} "${element.textContent.trim().slice(0, 30)}": ` +
                 `${ratio.toFixed(2)}:1`);
  }
  return faint;
};
