;;; rulepaint-mode.el --- rulepaint's rule files (config.txt) -*- lexical-binding: t -*-

;; Written by editors/language/generate.js from vocabulary.json.
;; Licence: MIT.

;;; Commentary:

;; Highlighting of rulepaint's config.txt and its language server through eglot:
;;   (add-to-list 'load-path "~/.local/share/emacs/site-lisp/rulepaint")
;;   (require 'rulepaint-mode)
;; A buffer visiting a config.txt that reads as a rule file turns on
;; `rulepaint-mode', and `eglot-ensure' then starts rulepaint-language-server.

;;; Code:

(defgroup rulepaint nil "rulepaint's rule files." :group 'languages)

(defcustom rulepaint-language-server '("rulepaint-language-server" "--stdio")
  "The command that starts rulepaint's language server."
  :type '(repeat string))

(defconst rulepaint--line-characters 48
  "Characters of a rule line that rulepaint reads as one line.")

;; rulepaint's rules are always named config.txt, a name countless other files share, so
;; a config.txt is taken for a rule file by what it holds: a line from line 3 on (within
;; the first 1000) that starts with if:, after any leading colons, written right
;; or not, or first two lines that both end in .bmp. Written by
;; editors/language/generate.js from vocabulary.json.
(defun rulepaint-rule-file-p ()
  "Non-nil when the current buffer reads as one of rulepaint's rule files."
  (and buffer-file-name
       (string= (file-name-nondirectory buffer-file-name) "config.txt")
       (save-excursion
         (save-restriction
           (widen)
           (goto-char (point-min))
           (or (let ((case-fold-search t)
                     (image "\\.bmp\r?$"))
                 (and (looking-at (concat "[^\n]*" image))
                      (= 0 (forward-line 1))
                      (looking-at (concat "[^\n]*" image))))
               (let ((case-fold-search nil))
                 (goto-char (point-min))
                 (and (= 0 (forward-line 2))
                      (re-search-forward "^:*if:"
                                         (save-excursion (forward-line 998) (point)) t))))))))

(defun rulepaint--name-line (limit)
  "Find the next of the two name lines before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit) (<= (line-number-at-pos) 2))
      (set-match-data (list (line-beginning-position) (line-end-position)))
      (setq found (< (line-beginning-position) (line-end-position)))
      (forward-line 1))
    found))

(defun rulepaint--long-line (limit)
  "Find the part past `rulepaint--line-characters' of a rule line before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit))
      (when (and (> (line-number-at-pos) 2)
                 (> (- (line-end-position) (line-beginning-position)) rulepaint--line-characters))
        (set-match-data (list (+ (line-beginning-position) rulepaint--line-characters) (line-end-position)))
        (setq found t))
      (forward-line 1))
    found))

(defconst rulepaint--font-lock
  `((rulepaint--name-line 0 'font-lock-string-face t)
    (rulepaint--long-line 0 'font-lock-warning-face t)
    ("^:*\\(if\\|then\\|else\\):" 1 'font-lock-keyword-face)
    (,(regexp-opt '("|" "||" "&" "&&" "<" "<=" "@" ">" ">=" "$" "=" "==" "+" "-" "*" "/" "%")) 0 'font-lock-builtin-face)
    ("[0-9]+" 0 'font-lock-constant-face)
    ("[xywh]" 0 'font-lock-variable-name-face)
    ("[^ 	0123456789xywh()#|&<=@>$+*/%:,
-]" 0 'font-lock-warning-face))
  "What `rulepaint-mode' highlights; the lines rulepaint ignores are comments.")

(defun rulepaint--syntax-propertize (start end)
  "Make lines that rulepaint ignores comments between START and END."
  (goto-char start)
  (forward-line 0)
  (while (< (point) end)
    (when (and (> (line-number-at-pos) 2)
               (not (looking-at ":*\\(if\\|then\\|else\\):"))
               (< (point) (line-end-position)))
      (put-text-property (point) (1+ (point)) 'syntax-table (string-to-syntax "<"))
      (put-text-property (line-end-position) (min (1+ (line-end-position)) (point-max))
                         'syntax-table (string-to-syntax ">")))
    (forward-line 1)))

;;;###autoload
(define-derived-mode rulepaint-mode prog-mode "rulepaint"
  "Major mode for rulepaint's rule files."
  (setq-local comment-start "# ")
  (setq-local syntax-propertize-function #'rulepaint--syntax-propertize)
  (setq-local font-lock-defaults '(rulepaint--font-lock nil)))

;;;###autoload
(add-to-list 'magic-mode-alist '(rulepaint-rule-file-p . rulepaint-mode))

(defvar eglot-server-programs)
(declare-function eglot-ensure "eglot")

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `(rulepaint-mode . ,(lambda (&rest _) rulepaint-language-server))))

(add-hook 'rulepaint-mode-hook
          (lambda () (when (and (fboundp 'eglot-ensure) (executable-find (car rulepaint-language-server)))
                       (eglot-ensure))))

(provide 'rulepaint-mode)
;;; rulepaint-mode.el ends here
